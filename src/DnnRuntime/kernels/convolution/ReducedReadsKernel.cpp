/*
 * Configures the convolutions that compute several output columns per work item: a general one
 * with variants, a depthwise one and one for a single slice of input channels. Constructors pick
 * the program and reject parameters it cannot take; the base class does the common setup. What
 * remains is mostly the choice of work group size, which depends on the pixels covered and on the
 * slices in the first dimension of the global range.
 */
#include "DnnRuntime/kernels/convolution/ReducedReadsKernel.h"

namespace DnnRuntime {
namespace {

using Arguments = ConvolutionKernelBase::Arguments;
using Program = ConvolutionKernelBase::Program;

// The smaller the output, the more of a work group has to come from the channels.
constexpr size_t kLargeOutput = 1024;
constexpr size_t kMediumOutput = 128;

// Turns {slices, a, b} into {a, b, slices}. A range without dimensions leaves the choice to the
// driver and has no elements to move, so it is passed through.
cl::NDRange SlicesLast(const cl::NDRange& range)
{
    return range.dimensions() == 0 ? range : cl::NDRange(range[1], range[2], range[0]);
}

// Lets the base class treat a depthwise layer as ungrouped. That needs as many groups as input and
// output channels, such as 32 of each. The arguments are a copy, so the caller's stay as they
// were.
Arguments AsOneGroup(Arguments arguments)
{
    const size_t groups = arguments.parms.groups;
    if (groups != DlSystem::IndexBackward(arguments.inputDims, 0, 0) ||
        groups != DlSystem::IndexBackward(arguments.outputDims, 0, 0) ||
        arguments.parms.padding_mode != DlSystem::PaddingType::Zero)
        Raise(ErrorCode::GpuKernelParamInvalid);
    arguments.parms.groups = 1;
    arguments.groupIndex = 0;
    return arguments;
}

Program DepthwiseProgram(const DlSystem::ConvParms& parms)
{
    // The program for stride 1 has no dilation flag, so a dilated window needs the other one even
    // at stride 1.
    if (IsDilated(parms) || parms.stride > 1)
        return {"convolution_horizontal_reduced_reads_depthwise", 4, kActivation | kDilation, WeightLayout::Depthwise};
    return {"convolution_horizontal_reduced_reads_depthwise_stride_1", 4, kActivation, WeightLayout::Depthwise};
}

} // namespace

ConvolutionKernelPtr ConvolutionHorizontalReducedReadsKernel::Create(const Arguments& arguments)
{
    return std::make_shared<ConvolutionHorizontalReducedReadsKernel>(
        arguments, Program{"convolution_horizontal_reduced_reads", 4, kFloatWeights | kGroups | kFusing | kDilation},
        KernelVariant_t::General);
}

ConvolutionHorizontalReducedReadsKernel::ConvolutionHorizontalReducedReadsKernel(const Arguments& arguments,
                                                                                 Program program,
                                                                                 KernelVariant_t variant)
    : ConvolutionKernelBase(arguments, std::move(program)), m_Variant(variant)
{
    if (variant == KernelVariant_t::Window1x1 && !IsWindow1x1(m_Parms))
        Raise(ErrorCode::GpuKernelParamInvalid, "Kernel ", GetName(), " has a window of a single tap");
}

void ConvolutionHorizontalReducedReadsKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    ConvolutionKernelBase::SetupKernelArguments(kernel);
    // Both ranges turn together so that they still match. This comes last, because
    // CalcDefaultLocalWorkDim expects the slices in dimension 0.
    if (m_Variant == KernelVariant_t::ChDim2) {
        m_GlobalKernelDim = SlicesLast(m_GlobalKernelDim);
        m_LocalKernelDim = SlicesLast(m_LocalKernelDim);
    }
}

cl::NDRange ConvolutionHorizontalReducedReadsKernel::CalcDefaultLocalWorkDim() const
{
    const size_t slices = m_GlobalKernelDim[0];
    const bool isVector = m_Variant == KernelVariant_t::Window1x1 && CoveredPixels() == GetColDivisor();
    // Spreads the slices over the compute units, about one group each: 100 slices on 3 units give
    // groups of 34. As 34 does not divide 100, this needs the uneven groups of OpenCL 2. The bound
    // on the slices keeps a group within the size limit.
    if (isVector && m_Context->IsOpenCL2OrNewer() && slices <= NumComputeUnits() * GetMaxWorkGroupSize())
        return {DivideRoundingUp(slices, NumComputeUnits()), 1, 1};

    if (CoveredPixels() >= kLargeOutput)
        return LocalRangeForTier(5);
    if (CoveredPixels() >= kMediumOutput)
        return LocalRangeForTier(m_Variant == KernelVariant_t::ChDim2 && slices >= 64 ? 12 : 6);
    if (slices >= 64)
        return LocalRangeForTier(16);
    // With 48 slices the General and Window1x1 variants ask for 10, the others for 8.
    const bool isPlain = m_Variant == KernelVariant_t::General || m_Variant == KernelVariant_t::Window1x1;
    return LocalRangeForTier(isPlain && slices >= 40 ? 10 : 8);
}

ConvolutionHorizontalReducedReadsDepthwiseKernel::ConvolutionHorizontalReducedReadsDepthwiseKernel(
    const Arguments& arguments, bool floatWeights)
    : ConvolutionKernelBase(AsOneGroup(arguments), InPrecision(DepthwiseProgram(arguments.parms), floatWeights))
{}

cl::NDRange ConvolutionHorizontalReducedReadsDepthwiseKernel::CalcDefaultLocalWorkDim() const
{
    const size_t slices = m_GlobalKernelDim[0];
    if (CoveredPixels() >= kMediumOutput)
        return LocalRangeForTier(CoveredPixels() >= kLargeOutput ? 5 : 6);
    // For small outputs the size grows with the slices: 8 below 40, 10 from 40, 16 from 64 and 32
    // from 128.
    if (slices >= 64)
        return LocalRangeForTier(slices >= 128 ? 32 : 16);
    return LocalRangeForTier(slices >= 40 ? 10 : 8);
}

ConvolutionRGBHorizontalReducedReadsKernel::ConvolutionRGBHorizontalReducedReadsKernel(const Arguments& arguments,
                                                                                       bool floatWeights)
    : ConvolutionKernelBase(arguments, InPrecision({"convolution_rgb_horizontal_reduced_reads", 8, 0}, floatWeights))
{
    if (m_InputDim[2] != kChannelsPerPixel)
        Raise(ErrorCode::GpuKernelParamInvalid, "Kernel ", GetName(), " reads a single slice of input channels");
}

cl::NDRange ConvolutionRGBHorizontalReducedReadsKernel::CalcDefaultLocalWorkDim() const
{
    if (m_GlobalKernelDim[1] > 16)
        return LocalRangeUpTo(4);
    // Multiples of 6 are tested first, so 24 gets 6 although 8 divides it as well.
    return LocalRangeUpTo(m_GlobalKernelDim[0] % 6 == 0 ? 6 : 8);
}

} // namespace DnnRuntime
