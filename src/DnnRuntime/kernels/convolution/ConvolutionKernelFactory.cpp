/*
 * Chooses a convolution program by a fixed sequence of tests on geometry, device tier and
 * precision, then makes the kernel through a table of Create functions. The first test that
 * matches wins, so their order is part of the result. GetVariant returns the choice with its
 * precision in a Config, and CreateKernel later looks it up in the table. A variant without a row
 * there can be chosen but not created.
 */
#include "DnnRuntime/kernels/convolution/ConvolutionKernelFactory.h"

#include "DnnRuntime/kernels/convolution/DrivenByConstantsKernel.h"
#include "DnnRuntime/kernels/convolution/LoadConstantKernel.h"
#include "DnnRuntime/kernels/convolution/ReducedReadsKernel.h"
#include "Infrastructure/Logging/Log.h"
#include "core/network/WeightLayers.h"

namespace DnnRuntime {
namespace {

using KernelVariant = ConvolutionKernelBase::Config::KernelVariant;

// The columns that work items of N columns compute in vain.
template <size_t N>
size_t SpareColumns(size_t width)
{
    return RoundUp<N>(width) - width;
}

// Weighs work items of five columns against those of four by the columns each computes in vain. A
// width of 35 leaves 0 spare columns with five and 1 with four, while 32 leaves 3 and 0.
bool PrefersFiveOutputs(const GPUContext& context, size_t width, size_t channels, bool stride1, bool fp32)
{
    if (context.IsDeviceTierVELM())
        return false;

    const size_t spare5 = SpareColumns<5>(width);
    const size_t spare4 = SpareColumns<4>(width);
    // Below 100 columns this tier takes five only if the width divides by 5 but not by 4: 35
    // qualifies and 40 does not.
    if (fp32 && context.GetDeviceTier() == GpuTier::G10_64)
        return (width >= 100 && spare5 <= spare4) || (spare5 == 0 && spare4 > 0);

    // The narrower the output, the stricter the test. A width of 13 has 2 spare columns with five
    // and 3 with four, which is enough only up to 256 channels; a width of 14 has 1 and 2, and
    // passes with any number.
    const bool suitsWidth =
        width >= 100 || (width >= 30 ? spare5 <= spare4 : spare5 < spare4 && (spare5 < 2 || channels <= 256));
    // With floats, stride 1 or a suitable width is enough; half precision needs both.
    return fp32 ? stride1 || suitsWidth : stride1 && suitsWidth;
}

KernelVariant ChooseVariant(const ContextPtr& context, const DlSystem::ConvParms& parms, const Dims& input,
                            const Dims& output, bool fp32)
{
    // This comes before the dilation test, so a dilated depthwise layer is still Depthwise. The
    // depth is taken from the parameters because `output` has been through PaddedImageDims.
    if (input[2] == parms.groups && parms.output_depth == parms.groups)
        return KernelVariant::Depthwise;
    if (IsDilated(parms))
        return KernelVariant::General;
    // Three input channels outrank the window's size, so a 1x1 window over them is also Rgb.
    if (input[2] == 3)
        return KernelVariant::Rgb;
    if (ConvolutionLoadConstantKernel::ShouldUse(context, parms, input, output))
        return KernelVariant::LoadConstant;
    if (IsWindow1x1(parms))
        return KernelVariant::Window1x1;

    const size_t height = output[0];
    const size_t width = output[1];
    const size_t channels = output[2];
    const bool stride1 = parms.stride == 1;
    const bool velm = context->IsDeviceTierVELM();
    // The limit is on the area: 8 x 8 passes, 8 x 9 does not.
    if (fp32 && stride1 && !velm && height * width <= 64 && channels >= 256 && parms.groups == 1)
        return KernelVariant::ChDim2;

    const bool olderTier = !velm && context->GetDeviceTier() != GpuTier::G10_64;
    const bool fitsTables = std::max(height, width) <= ConvolutionReducedReadsDrivenByConstants4OutputsKernel::kMaxSide;
    const bool wastesColumns = SpareColumns<5>(width) >= 2 && SpareColumns<4>(width) >= 2;
    // The side limit must hold here, because the kernel's constructor raises beyond it. A width of
    // 13 wastes 2 columns with five and 3 with four and so qualifies; 14 wastes only 1 with five
    // and does not.
    if (!(stride1 && olderTier) && fitsTables && wastesColumns && parms.groups == 1 && channels % 16 == 0)
        return KernelVariant::DrivenByConstants;

    if (PrefersFiveOutputs(*context, width, channels, stride1, fp32))
        return stride1 ? KernelVariant::FiveOutputsStride1 : KernelVariant::FiveOutputs;
    return KernelVariant::General;
}

struct Creators {
    KernelVariant variant;
    ConvolutionKernelPtr (*fp32)(const ConvolutionKernelBase::Arguments&);
    ConvolutionKernelPtr (*fp16)(const ConvolutionKernelBase::Arguments&);
};

// A family with a single program names it once, and both precisions then create the same kernel.
template <typename Fp32Kernel, typename Fp16Kernel = Fp32Kernel>
constexpr Creators For(KernelVariant variant)
{
    return {variant, Fp32Kernel::Create, Fp16Kernel::Create};
}

constexpr Creators kCreators[] = {
    For<ConvolutionHorizontalReducedReadsKernel, ConvolutionHorizontalReducedReadsFP16Kernel>(KernelVariant::General),
    For<ConvolutionHorizontalReducedReadsDepthwiseFP32Kernel, ConvolutionHorizontalReducedReadsDepthwiseFP16Kernel>(
        KernelVariant::Depthwise),
    For<ConvolutionRGBHorizontalReducedReadsFP32Kernel, ConvolutionHorizontalReducedReadsFP16Kernel>(
        KernelVariant::Rgb),
    For<ConvolutionHorizontalReducedReads1x1Kernel, ConvolutionHorizontalReducedReads1x1FP16Kernel>(
        KernelVariant::Window1x1),
    For<ConvolutionHorizontalReducedReadsChDim2Kernel>(KernelVariant::ChDim2),
    For<ConvolutionHorizontalReducedReads5OutputsKernel, ConvolutionHorizontalReducedReads5OutputsFP16Kernel>(
        KernelVariant::FiveOutputs),
    For<ConvolutionHorizontalReducedReads5OutputsStride1Kernel,
        ConvolutionHorizontalReducedReads5OutputsStride1FP16Kernel>(KernelVariant::FiveOutputsStride1),
    For<ConvolutionHorizontalReducedReadsStride1Kernel, ConvolutionHorizontalReducedReadsStride1FP16Kernel>(
        KernelVariant::Stride1),
    For<ConvolutionHorizontalReducedReadsHcwFP16Kernel>(KernelVariant::Hcw),
    For<ConvolutionLoadConstantKernel>(KernelVariant::LoadConstant),
    For<ConvolutionReducedReadsDrivenByConstants4OutputsKernel,
        ConvolutionReducedReadsDrivenByConstants4OutputsFP16Kernel>(KernelVariant::DrivenByConstants),
};

} // namespace

ConvolutionKernelPtr ConvolutionKernelBase::Config::CreateKernel(const Arguments& arguments) const
{
    for (const Creators& creators : kCreators) {
        if (creators.variant == m_Variant)
            return m_Fp32 ? creators.fp32(arguments) : creators.fp16(arguments);
    }
    // Reached only when the variant has no row in kCreators.
    Raise(ErrorCode::GpuKernelNotSet, "Could not selected convolution kernel to create for invalid config");
}

ConvolutionKernelBase::Config
ConvolutionKernelFactory::GetVariant(const DlSystem::LayerDescriptor::Convolutional& layer, const Dims& inputDims,
                                     bool halfWeights) const
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "ConvolutionKernelFactory::Create %s", layer.GetName().c_str());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "inputCh: %zu", inputDims.at(2));

    const Dims output = PaddedImageDims(DlSystem::NativeDims(layer.GetOutputDims().at(0), 3));
    // Half weights rule out the float programs even if the context computes in floats.
    const bool fp32 = m_Context->MathType() == CL_FLOAT && !halfWeights;
    return {ChooseVariant(m_Context, layer.parms, inputDims, output, fp32), layer.parms.groups, fp32};
}

} // namespace DnnRuntime
