// Reorders the axes of a whole float buffer of rank 2 to 4: output axis k is input axis order[k].
#pragma once

#include "DnnRuntime/kernels/layout/PermuteKernel.h"

namespace DnnRuntime {

class PermuteBufferKernelBase : public GPUNeuralNetworkKernel {
public:
    // Chooses by the length of the order. A matrix is always transposed.
    static std::shared_ptr<PermuteBufferKernelBase> Create(const ContextPtr& context, const Dims& inDims,
                                                           const Dims& outDims, const AxisOrder& order);

protected:
    PermuteBufferKernelBase(const ContextPtr& context, size_t rank, const Dims& inDims, const Dims& outDims,
                            AxisOrder order);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    AxisOrder m_Order;
};

template <size_t Rank>
class PermuteBufferKernel final : public PermuteBufferKernelBase {
public:
    PermuteBufferKernel(const ContextPtr& context, const Dims& inDims, const Dims& outDims, AxisOrder order = {1, 0})
        : PermuteBufferKernelBase(context, Rank, inDims, outDims, std::move(order))
    {}
};

using PermuteBuffer2DKernel = PermuteBufferKernel<2>;
using PermuteBuffer3DKernel = PermuteBufferKernel<3>;
using PermuteBuffer4DKernel = PermuteBufferKernel<4>;

} // namespace DnnRuntime
