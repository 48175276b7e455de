// What buffer and image tensors have in common: the context, the memory flags and the remapping protocol.
#pragma once

#include "DnnRuntime/tensors/IGPUTensor.h"
#include "DnnRuntime/tensors/MemoryFlags.h"

namespace DnnRuntime {

class GPUTensorBase : public std::enable_shared_from_this<GPUTensorBase>, public IGPUTensor {
public:
    std::shared_ptr<GPUContext> Context() const final { return m_Context.lock(); }
    std::shared_ptr<CpuFloatTensor> asFloatTensorWithDims(const DlSystem::Dims& dims) final;
    void unmapMemory(bool remapLater) final;
    void remapMemory(bool nonBlocking) final;
    void waitForCompletion() final;

    cl_mem_flags getMemFlags() const { return m_MemFlags; }
    cl_map_flags getMapFlags() const { return DnnRuntime::getMapFlags(m_MemFlags); }

protected:
    // CL_MEM_ALLOC_HOST_PTR is always added to `flags`, so that the host can map the memory without a copy.
    GPUTensorBase(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, cl_mem_flags flags);

    // Raises when the context has gone.
    std::shared_ptr<GPUContext> RequireContext() const;

    // Receives the event that waitForCompletion() waits for.
    cl::Event* CompletionEvent() { return &m_Event; }

private:
    // Called only while the tensor is mapped.
    virtual void Unmap() = 0;

    std::weak_ptr<GPUContext> m_Context;
    cl_mem_flags m_MemFlags;
    cl::Event m_Event;
    bool m_RemapLater = false;
};

} // namespace DnnRuntime
