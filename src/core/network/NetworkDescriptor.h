// A whole network in memory: its layer records in execution order, and a record of each named buffer.
#pragma once

#include "core/network/BufferInfo.h"
#include "core/network/Descriptor.h"

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vtu::DlSystem {
class TensorShapeMap;
}

namespace DlSystem {

namespace Serialization::Reader {
class INet;
class INetParams;
} // namespace Serialization::Reader

namespace Serialization::Writer {
class INet;
class INetParams;
} // namespace Serialization::Writer

// Names are not checked for uniqueness; a lookup finds the first.
class NetworkDescriptor {
public:
    using Layer = LayerDescriptor::Descriptor;
    using LayerList = std::vector<Layer*>;
    static constexpr uint32_t kNoIndex = 0xFFFFFFFF;

    NetworkDescriptor() = default;
    // `ownsLayers` says whether the network takes over the records that it is given as plain pointers.
    explicit NetworkDescriptor(bool ownsLayers) : m_OwnsLayers(ownsLayers) {}

    // Both append the layer, and a float buffer for each of its outputs.
    void AppendLayer(Layer* layer);
    void AppendLayer(std::unique_ptr<Layer> layer);

    // The same for a record given by value; returns the network's own.
    template <typename Record>
    Record& Append(Record record)
    {
        AppendLayer(std::make_unique<Record>(std::move(record)));
        return static_cast<Record&>(*m_Layers.back());
    }

    // Appends a layer whose buffers are recorded separately.
    void PushLayer(std::unique_ptr<Layer> layer);
    void AppendBufferInfo(BufferInfo info);

    // Drops the layers and the buffers.
    void Clear();

    LayerList::const_iterator cbegin() const { return m_Layers.cbegin(); }
    LayerList::const_iterator cend() const { return m_Layers.cend(); }
    const LayerList& GetLayers() const { return m_Layers; }
    LayerList GetLayers(const std::function<bool(Layer*)>& predicate) const;
    LayerList GetInputLayers() const;
    Layer* GetLayer(const char* name) const;

    // In constant time. Appending a buffer invalidates the pointers; a buffer must keep its name.
    const BufferInfo* GetBufferInfo(const char* name) const;
    BufferInfo* GetBufferInfo(const char* name);
    const std::vector<BufferInfo>& GetBufferInfos() const { return m_BufferInfos; }

    // Sorted, each name once.
    static std::vector<std::string> GetLayersInputBuffersNames(const LayerList& layers);
    static std::vector<std::string> GetLayersOutputBuffersNames(const LayerList& layers);

    // Those of the names that are names of layers, sorted.
    std::vector<std::string> OutputLayersIntersect(const std::vector<std::string>& names) const;

    // Makes `target` a non-owning view of the layers from `start` up to `end`, with copies of the buffers they use.
    void Partition(size_t start, size_t end, NetworkDescriptor& target) const;

    // Only ids below the number of layers are found; any other gives kNoIndex.
    uint32_t IDtoIndex(int id) const;
    // -1 past the last layer.
    int IndextoID(int index) const;

    void Dump() const;

    // These are defined in serialization/, which only their callers need to link. Read appends to what is there.
    // Resize gives the named buffers new shapes and carries the change through the layers. Neither undoes its
    // earlier steps when it raises.
    void Read(const Serialization::Reader::INet* net, const Serialization::Reader::INetParams* params);
    void Write(Serialization::Writer::INet& net, Serialization::Writer::INetParams& params) const;
    void Resize(const vtu::DlSystem::TensorShapeMap* shapes);

    // The name and host shape of each input layer; only in a network that was read from its serialized form.
    // The shapes are those that were stored: Resize leaves them, and Input::CalcInputDim gives the current one.
    std::vector<std::pair<std::string, Dims>> input_entries;

private:
    void AppendOutputBuffers(const Layer& layer);

    // Read and write the buffer records.
    void GetArgs(const Serialization::Reader::INet* net);
    void SetArgs(Serialization::Writer::INet& net) const;

    LayerList m_Layers;
    std::vector<std::unique_ptr<Layer>> m_OwnedLayers;
    std::vector<BufferInfo> m_BufferInfos;
    std::unordered_map<std::string, size_t> m_BufferPositions; // of the first buffer of each name
    bool m_OwnsLayers = true;
};

inline void AppendLayer(NetworkDescriptor& network, LayerDescriptor::Descriptor* layer)
{
    network.AppendLayer(layer);
}

} // namespace DlSystem
