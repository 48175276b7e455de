// The tensors of one network by buffer name, with host-side shadows of its inputs and outputs.
#pragma once

#include "DnnRuntime/tensors/IPlatformTensor.h"
#include "core/network/LayerCodes.h"

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace DnnRuntime {

class Config;

// Every operation raises for a name that the network does not have.
class BufferManager {
public:
    using TensorPtr = std::shared_ptr<IPlatformTensor>;
    // By the buffer's index in the topology.
    using BufferMap = std::map<uint32_t, TensorPtr>;
    using InputType = DlSystem::InputParams::InputType;
    using NameSet = std::set<std::string>;

    // The configuration must outlive the manager.
    BufferManager(const Config& config, const std::vector<std::string>& inputs,
                  const std::vector<std::string>& outputs);

    // Each replaces an earlier tensor of that name, with a warning.
    void AddBuffer(const std::string& name, TensorPtr tensor);
    void AddHostInputBuffer(const std::string& name, TensorPtr tensor, InputType type);
    void AddHostOutputBuffer(const std::string& name, TensorPtr tensor);

    // Empty when there is no such tensor, or one of another type.
    template <typename T>
    std::shared_ptr<T> GetBuffer(const std::string& name) const
    {
        return std::dynamic_pointer_cast<T>(FindBuffer(name));
    }

    // The shadow, or else the runtime buffer of that name. These raise rather than give an empty tensor.
    TensorPtr GetHostBuffer(const std::string& name, const BufferMap& shadows) const;
    TensorPtr GetHostInputBuffer(const std::string& name) const { return GetHostBuffer(name, m_HostInputBuffers); }
    TensorPtr GetHostOutputBuffer(const std::string& name) const { return GetHostBuffer(name, m_HostOutputBuffers); }
    BufferMap::iterator GetHostBufferIter(const std::string& name, BufferMap& shadows);
    BufferMap::iterator GetHostInputBufferIter(const std::string& name);

    InputType GetHostInputBufferType(const std::string& name) const;
    std::string GetHostBufferName(unsigned index) const;
    // Empty when there is no such tensor.
    DlSystem::Dims GetOutputDimByName(const std::string& name) const;

    NameSet GetHostInputNames() const;
    NameSet GetInputNames() const { return NamesOf(m_InputNames); }
    NameSet GetOutputNames() const { return NamesOf(m_OutputNames); }

    void Dump() const;

private:
    void Register(BufferMap& buffers, const char* operation, const std::string& name, TensorPtr tensor);
    TensorPtr FindBuffer(const std::string& name) const;
    NameSet NamesOf(const std::set<uint32_t>& indices) const;

    const Config& m_Config;
    BufferMap m_Buffers;
    BufferMap m_HostOutputBuffers;
    BufferMap m_HostInputBuffers;
    std::map<uint32_t, InputType> m_HostInputTypes;
    std::set<uint32_t> m_InputNames;
    std::set<uint32_t> m_OutputNames;
};

} // namespace DnnRuntime
