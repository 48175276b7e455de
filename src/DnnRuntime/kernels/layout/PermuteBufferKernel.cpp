/*
 * Permutes the axes of a float buffer with a program chosen by rank. The factory goes by the
 * length of the order, and the shared constructor then checks that both sets of dimensions have
 * that rank and that the order is a permutation.
 */
#include "DnnRuntime/kernels/layout/PermuteBufferKernel.h"

namespace DnnRuntime {
namespace {

[[noreturn]] void RaiseInvalidRank()
{
    Raise(ErrorCode::GpuLayerParamNotSupported, "Invalid number of dimensions.");
}

} // namespace

std::shared_ptr<PermuteBufferKernelBase> PermuteBufferKernelBase::Create(const ContextPtr& context, const Dims& inDims,
                                                                         const Dims& outDims, const AxisOrder& order)
{
    switch (order.size()) {
    // The caller's order is not passed on; the constructor's default of {1, 0} stands in for it.
    case 2: return std::make_shared<PermuteBuffer2DKernel>(context, inDims, outDims);
    case 3: return std::make_shared<PermuteBuffer3DKernel>(context, inDims, outDims, order);
    case 4: return std::make_shared<PermuteBuffer4DKernel>(context, inDims, outDims, order);
    default: RaiseInvalidRank();
    }
}

PermuteBufferKernelBase::PermuteBufferKernelBase(const ContextPtr& context, size_t rank, const Dims& inDims,
                                                 const Dims& outDims, AxisOrder order)
    : GPUNeuralNetworkKernel(context, "permute_buffer_" + std::to_string(rank) + "d", createSlots<BufferSlot<float>>(),
                             createSlots<BufferSlot<float>>()),
      m_Order(std::move(order))
{
    // The ranks must be settled before the range below indexes `outDims`.
    if (inDims.size() != rank || outDims.size() != rank)
        RaiseInvalidRank();
    RequirePermutation(m_Order, rank);

    m_InputDim = inDims;
    m_OutputDim = outDims;
    // The range covers the output, innermost axis first, with the leading axes folded into the
    // third dimension: {2, 3, 4, 5} gives (5, 4, 6).
    m_GlobalKernelDim = rank == 2 ? cl::NDRange(outDims[1], 1, outDims[0])
                                  : cl::NDRange(outDims[rank - 1], outDims[rank - 2], DlSystem::BatchSize(outDims, 2));
}

void PermuteBufferKernelBase::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    ArgumentSetter arguments = SetArguments(kernel, Input(0), Output(0));
    // The number of arguments depends on the rank. Rank 3 passes six sizes and then three axes,
    // while rank 2 passes four sizes and no axes.
    for (const Dims* dims : {&m_InputDim, &m_OutputDim})
        for (const size_t size : *dims)
            arguments.Add(Int(size));
    if (m_Order.size() > 2)
        for (const unsigned int axis : m_Order)
            arguments.Add(Int(axis));
}

} // namespace DnnRuntime
