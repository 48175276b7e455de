/*
 * Chooses and sets up the kernels that permute the axes of an activation image. What matters is
 * which input axis ends up as the channels, since four channels share a pixel. If the channels
 * stay last, height and width are swapped; otherwise a spatial axis is packed into pixels and the
 * old channels become rows or columns. Matrices take the same path as images of height 1.
 */
#include "DnnRuntime/kernels/layout/PermuteKernel.h"

#include "Infrastructure/Logging/Log.h"

#include <algorithm>
#include <numeric>

namespace DnnRuntime {

void RequirePermutation(const AxisOrder& order, size_t rank)
{
    AxisOrder axes(rank);
    std::iota(axes.begin(), axes.end(), 0U);
    // The four-iterator form also compares lengths, so for rank 3 both {0, 1} and {0, 2, 2} raise.
    if (!std::is_permutation(order.begin(), order.end(), axes.begin(), axes.end()))
        Raise(ErrorCode::GpuLayerParamNotSupported, "Permute order is invalid.");
}

std::shared_ptr<PermuteKernelBase> PermuteKernelBase::Create(const ContextPtr& context, const Dims& inDims,
                                                             const Dims& outDims, const AxisOrder& order)
{
    if (inDims.size() == 2)
        return std::make_shared<PermuteTranspose2DKernel>(context, inDims, outDims);
    if (inDims.size() != 3)
        Raise(ErrorCode::GpuKernelParamInvalid, "No permute kernel available for input rank: ", inDims.size());

    // Must come before `order[2]` is read. It also leaves 2 as the one value that can reach the
    // default case, where the identity is not told apart from the swap, so callers must not ask
    // for it.
    RequirePermutation(order, 3);
    switch (order[2]) {
    case 0: return std::make_shared<PermuteHeightLastDim3DKernel>(context, inDims, outDims, order);
    case 1: return std::make_shared<PermuteWidthLastDim3DKernel>(context, inDims, outDims, order);
    default: return std::make_shared<PermuteChannelLastDim3DKernel>(context, inDims, outDims);
    }
}

PermuteKernelBase::PermuteKernelBase(const ContextPtr& context, const char* name, const Dims& inDims,
                                     const Dims& outDims)
    : GPUNeuralNetworkKernel(context, name, createSlots<ActivationsNDSlot>(), createSlots<ActivationsNDSlot>())
{
    // Only the last dimension is rounded. Permuting {2, 3, 5} by {0, 2, 1} reads an image of {2,
    // 3, 8} and writes one of {2, 5, 4}.
    m_InputDim = RoundUp4Back(inDims);
    m_OutputDim = RoundUp4Back(outDims);
}

PermuteChannelLastDim3DKernel::PermuteChannelLastDim3DKernel(const ContextPtr& context, const Dims& inDims,
                                                             const Dims& outDims)
    : PermuteKernelBase(context, "permute_with_channel_lastdim_3d", inDims, outDims)
{
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(outDims);
}

void PermuteChannelLastDim3DKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Output(0));
}

PermuteSpatialLastKernel::PermuteSpatialLastKernel(const ContextPtr& context, Axis packed, const Dims& inDims,
                                                   const Dims& outDims, const AxisOrder& order)
    : PermuteKernelBase(context,
                        packed == Axis::Width ? "permute_with_width_lastdim_3d" : "permute_with_height_lastdim_3d",
                        inDims, outDims),
      m_ChannelsBecomeHeight(order.at(0) == 2)
{
    if (inDims.size() == 3)
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Permute order [%u, %u, %u]", order.at(0), order.at(1), order.at(2));
    const size_t height = DlSystem::IndexBackward(inDims, 2, 1);
    const size_t width = DlSystem::IndexBackward(inDims, 1, 1);
    // One work item for each output pixel. The unrounded channel count keeps padding channels from
    // becoming rows or columns: {2, 3, 5} with the width packed gives (5, 1, 2).
    m_GlobalKernelDim = packed == Axis::Width ? cl::NDRange(inDims.back(), PackedChannels(width), height)
                                              : cl::NDRange(inDims.back(), PackedChannels(height), width);
}

void PermuteSpatialLastKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // The dimensions of the range that give the output's channel group, column and row.
    const auto triple = m_ChannelsBecomeHeight ? std::tuple{1, 2, 0} : std::tuple{1, 0, 2};
    // Range dimension 0 runs over the input's channels. It gives the row for order {2, 0, 1} and
    // the column for {0, 2, 1}.
    SetArguments(kernel, Input(0), Output(0), Int(PackedChannels(m_InputDim.back())), triple);
}

} // namespace DnnRuntime
