/*
 * Cuts a part out of an image along one axis, choosing between two kernels. Channel slices of an
 * input that is not large go to the kernel that can start in the middle of a pixel. The rest go to
 * the crop kernel, and a combination that neither takes is refused beforehand.
 */
#include "DnnRuntime/kernels/layout/SliceKernel.h"

#include "DnnRuntime/kernels/compute/CropKernel.h"

namespace DnnRuntime {

using DlSystem::IndexBackward;

SliceNonMultipleOf4ChannelsKernel::SliceNonMultipleOf4ChannelsKernel(const ContextPtr& context, const Dims& inputDims,
                                                                     const Dims& outputDims, size_t offset)
    : GPUNeuralNetworkKernel(context, "crop_nonmultiple_4_channels", createSlots<ActivationsNDSlot>(),
                             createSlots<ActivationsNDSlot>()),
      m_Offset(offset)
{
    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void SliceNonMultipleOf4ChannelsKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // The offset is split into whole pixels and a remainder: channel 6 is pixel 1, component 2.
    SetArguments(kernel, Input(0), Output(0), Short(PackedChannels(m_InputDim.back())),
                 Short(m_Offset / kChannelsPerPixel), Short(m_Offset % kChannelsPerPixel),
                 Short(IndexBackward(m_OutputDim, 2, 1)), Short(IndexBackward(m_OutputDim, 1, 1)),
                 Short(PackedChannels(m_OutputDim.back())));
}

// A part is never wider than the whole, so the input decides.
bool SliceKernelFactory::IsLarge(const Dims& dims) const
{
    // Compares the width in pixels of the unfolded image: 40 channels and 2000 columns need 10 *
    // 2000 = 20000.
    return PackedChannels(dims.back()) * IndexBackward(dims, 1, 1) > m_Context->GetImage2dMaxWidth();
}

bool SliceKernelFactory::Supports(const Dims& inputDims, size_t axis, size_t offset) const
{
    // Refuses just one case: a slice along the channels, at an offset such as 6, of a large input.
    return axis + 1 != inputDims.size() || offset % kChannelsPerPixel == 0 || !IsLarge(inputDims);
}

KernelPtr SliceKernelFactory::Create(const Dims& inputDims, const Dims& outputDims, size_t axis, size_t offset) const
{
    if (!Supports(inputDims, axis, offset))
        Raise(ErrorCode::GpuLayerParamInvalid, "GPU slice support does not support slice offset of ", offset,
              " (not divisible by 4), when the input or output is large.");
    // Multiples of four take this kernel too. After the check above, a channel offset that gets
    // past this line is a multiple of four.
    if (axis + 1 == inputDims.size() && !IsLarge(inputDims))
        return std::make_shared<SliceNonMultipleOf4ChannelsKernel>(m_Context, inputDims, outputDims, offset);
    return std::make_shared<CropKernel>(m_Context, inputDims, outputDims, SliceOffsets(inputDims.size(), axis, offset));
}

Dims SliceOffsets(size_t rank, size_t axis, size_t offset)
{
    Dims offsets(rank, 0);
    // `at` throws if the axis is not below the rank. Rank 3, axis 2 and offset 8 give {0, 0, 8}.
    offsets.at(axis) = offset;
    return offsets;
}

} // namespace DnnRuntime
