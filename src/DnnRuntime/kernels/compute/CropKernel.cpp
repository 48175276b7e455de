/*
 * Chooses one of three crop programs and binds its arguments. The factory picks the variant from
 * the channel count and channel offset; the base class turns it into a program name and later into
 * the matching argument list, so those two places must change together.
 */
#include "DnnRuntime/kernels/compute/CropKernel.h"

namespace DnnRuntime {
namespace {

using DlSystem::IndexBackward;

const SlotList s_InOutSlots = createSlots<ActivationsNDSlot>();

const char* KernelName(CropVariant variant)
{
    if (variant == CropVariant::Rgba)
        return "crop_rgba";
    return variant == CropVariant::Aligned ? "crop" : "crop_unaligned";
}

} // namespace

CropKernelBase::CropKernelBase(const ContextPtr& context, CropVariant variant, const Dims& inputDims,
                               const Dims& outputDims, Dims offsets)
    : GPUNeuralNetworkKernel(context, KernelName(variant), s_InOutSlots, s_InOutSlots), m_Variant(variant),
      m_Offsets(std::move(offsets))
{
    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(outputDims);
}

void CropKernelBase::SetupKernelArguments(cl::Kernel& kernel)
{
    // Indices count back from the last axis: 2 is the row, 1 the column and 0 the channel.
    const size_t y = IndexBackward(m_Offsets, 2, 0);
    const size_t x = IndexBackward(m_Offsets, 1, 0);
    const size_t channel = IndexBackward(m_Offsets, 0, 0);

    ArgumentSetter arguments = SetArguments(kernel, Input(0), Output(0));
    if (m_Variant == CropVariant::Rgba) {
        arguments.Add(Short(y), Short(x));
        return;
    }
    m_LocalKernelDim = DefaultLocalRange();
    // The channel offset is split into whole pixels and a remainder: 10 is sent as pixel 2, and
    // the unaligned program also gets 2.
    arguments.Add(FoldOf(InputImage(0)), FoldOf(OutputImage(0)), Int(y), Int(x), Int(channel / kChannelsPerPixel));
    if (m_Variant == CropVariant::Unaligned)
        arguments.Add(Int(channel % kChannelsPerPixel));
}

KernelPtr CropKernelFactory::Create(const Dims& inputDims, const Dims& outputDims, const Dims& offsets) const
{
    if (outputDims.empty())
        Raise(ErrorCode::GpuKernelParamInvalid);

    const size_t channels = outputDims.back();
    // All channels are kept, so no channel offset is needed. This test comes first because an
    // offset of 0 would also pass the next one.
    if (outputDims.size() >= 2 && channels <= kChannelsPerPixel && channels == IndexBackward(inputDims, 0, 0))
        return std::make_shared<CropRgbaKernel>(m_Context, inputDims, outputDims, offsets);
    if (IndexBackward(offsets, 0, 0) % kChannelsPerPixel == 0)
        return std::make_shared<CropKernel>(m_Context, inputDims, outputDims, offsets);
    return std::make_shared<CropUnalignedKernel>(m_Context, inputDims, outputDims, offsets);
}

} // namespace DnnRuntime
