// Picks slices of a float buffer (input 0) along one axis, by a buffer of int indices (input 1). An index outside the
// axis gives zeros.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// Up to rank 3.
class GatherKernel : public GPUNeuralNetworkKernel {
public:
    // For any rank.
    static std::shared_ptr<GatherKernel> Create(const ContextPtr& context, const Dims& dims, size_t axis, size_t count);

    GatherKernel(const ContextPtr& context, const Dims& dims, const std::string& name, size_t axis, size_t count);

    Dims GetInputDim(size_t slot) const final { return slot == 1 ? Dims{m_Count} : m_InputDim; }

protected:
    size_t m_Axis;
    size_t m_Count;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// Any rank, seen as (outer, axis, slice).
class GatherKernelBatch final : public GatherKernel {
public:
    GatherKernelBatch(const ContextPtr& context, const Dims& dims, size_t count, size_t axis)
        : GatherKernel(context, dims, "gather_batch", axis, count)
    {}

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
