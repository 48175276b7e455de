// The registry of one network's buffers, tensors and kernel steps, and the planner of its GPU memory.
//
// Layers describe their work in tensor ids while no memory exists. Allocate() then lets tensors whose lifetimes do not
// overlap share memory, and hands every kernel its tensors.
#pragma once

#include "DnnRuntime/tensors/GpuBufferRecord.h"
#include "DnnRuntime/tensors/GpuTensorRecord.h"

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

namespace DnnRuntime {

// Nothing is ever removed, and references to records stay valid as long as the catalog lives.
class GpuBufferCatalog {
public:
    static constexpr int INVALID_ID = -1; // the answer of a failed look-up
    static constexpr int UNSET_ID = -2;   // a kernel slot that the catalog leaves alone

    // Position i of an id list is bound to slot i of the kernel.
    struct KernelStep {
        std::shared_ptr<IGPUKernel> kernel;
        std::vector<int> inputs;
        std::vector<int> outputs;
    };

    explicit GpuBufferCatalog(std::shared_ptr<GPUContext> context) : m_Context(std::move(context)) {}
    GpuBufferCatalog(const GpuBufferCatalog&) = delete;
    GpuBufferCatalog& operator=(const GpuBufferCatalog&) = delete;

    const std::shared_ptr<GPUContext>& Context() const { return m_Context; }

    // Registers a named buffer with one new tensor per batch element.
    GpuBufferRecord& CreateBuffer(const std::string& name, const DlSystem::Dims& dims, DataArrangement arrangement,
                                  cl_channel_type scalarType);

    // These register one tensor without a name and return its id.
    int CreateTensor(const TensorLayout& layout);
    int CreateTensor(const DlSystem::Dims& dims, DataArrangement arrangement, cl_channel_type scalarType);
    int CreateTensorRecord(std::shared_ptr<TensorLayout> layout);

    // Registers a name over existing tensors, in the arrangement and type of the first. False, with nothing changed,
    // when the name is in use, an id is invalid or there is none.
    [[nodiscard]] bool AliasTensorIds(const std::string& name, const std::vector<int>& ids,
                                      const DlSystem::Dims& fullDims);

    bool IsValid(int id) const { return id >= 0 && static_cast<size_t>(id) < m_Tensors.size(); }
    GpuTensorRecord& GetTensorRecord(int id);
    const GpuBufferRecord& GetBufferRecord(const std::string& name) const;
    int GetId(const std::string& name, size_t batchIndex) const;

    // False, with nothing changed, when an id is neither valid nor UNSET_ID.
    [[nodiscard]] bool AppendKernelStep(std::shared_ptr<IGPUKernel> kernel, std::vector<int> inputs,
                                        std::vector<int> outputs, bool atFront = false);

    // Appends the kernels to `kernels`, in the order in which they run.
    void GetKernelSequence(std::vector<std::shared_ptr<IGPUKernel>>& kernels) const;

    // Plans, allocates and binds the memory. Called once, after the last step has been appended.
    void Allocate();

    // Gives every tensor that the catalog allocates memory of its own, without binding it.
    void AllocatePrivate();

    // The plan, once Allocate() has made it. An external tensor's index is INVALID_ID.
    const std::vector<ConcreteBuffer>& ConcreteBuffers() const { return m_ConcreteBuffers; }
    int ConcreteBufferIndex(int id) const { return m_TensorToBuffer.at(static_cast<size_t>(id)); }

private:
    GpuBufferRecord& Register(const std::string& name, GpuBufferRecord&& record);
    bool AreStepIds(const std::vector<int>& ids, const char* role, const IGPUKernel& kernel) const;
    std::vector<size_t> FindLastUses() const;
    void AssignConcreteBuffers();
    void AllocateShared();
    void BindTensors();

    std::shared_ptr<GPUContext> m_Context;
    std::unordered_map<std::string, GpuBufferRecord> m_Buffers;
    std::deque<GpuTensorRecord> m_Tensors; // indexed by id
    std::vector<ConcreteBuffer> m_ConcreteBuffers;
    std::vector<int> m_TensorToBuffer;
    std::deque<KernelStep> m_Steps;
};

} // namespace DnnRuntime
