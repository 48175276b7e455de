/*
 * Holds what convolution programs have in common: checks of the parameters against a program's
 * features, image and weight shapes, weight loading and the argument list. The constructor fixes
 * the shapes and, if asked, rearranges the filter and queues the bias. Scales, shifts and the
 * output order may be set afterwards, and SetupKernelArguments reads them when it lists the
 * arguments. The program's layout and feature flags decide both which settings are accepted and
 * which arguments are added, so the two must stay in step.
 */
#include "DnnRuntime/kernels/convolution/ConvolutionKernelBase.h"

#include "DnnRuntime/platform/IGpuInitTask.h"
#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {
namespace {

using Program = ConvolutionKernelBase::Program;

// Fills the bias buffer when complete() is called. It shares ownership of the tensor and the bias,
// so both live until then even if the kernel is gone.
class AddBiasTask final : public IGpuInitTask {
public:
    AddBiasTask(std::shared_ptr<IGPUTensor> tensor, WeightsPtr bias)
        : m_Tensor(std::move(tensor)), m_Bias(std::move(bias))
    {}

    void launch() override {}
    void complete() override { FillBias(*m_Tensor, m_Bias.get()); }

private:
    std::shared_ptr<IGPUTensor> m_Tensor;
    WeightsPtr m_Bias;
};

// A half program reads its bias and fused parameters in half, also where the context computes in float: it is chosen
// there for a layer with half weights.
cl_channel_type ParameterType(const Program& program)
{
    return (program.features & kFloatWeights) != 0 ? CL_FLOAT : CL_HALF_FLOAT;
}

SlotList WeightSlotsFor(const Program& program, const GpuWeights* weights)
{
    // The filter is float only if the weights are Float32 and the program has kFloatWeights.
    // Without weights it is taken as half.
    const bool floatFilter = weights && weights->precision() == DlSystem::Precision::Float32;
    const cl_channel_type filterType = floatFilter ? ParameterType(program) : CL_HALF_FLOAT;
    return {program.layout == WeightLayout::LoadConstant ? BufferOf(filterType) : ImageOf(filterType),
            BufferOf(ParameterType(program))};
}

} // namespace

ConvolutionKernelBase::ConvolutionKernelBase(const Arguments& arguments, Program program)
    : WeightKernel(arguments.context, program.name, createSlots<ActivationsNDSlot>(), createSlots<ActivationsNDSlot>(),
                   WeightSlotsFor(program, arguments.weights.get())),
      m_Parms(arguments.parms), m_Program(std::move(program)), m_GroupIndex(arguments.groupIndex)
{
    if (m_Parms.kernel_size < 1 || m_Parms.stride < 1 || (Has(kOnlyStride1) && m_Parms.stride != 1) ||
        (!Has(kDilation) && IsDilated(m_Parms)))
        Raise(ErrorCode::GpuKernelParamInvalid);
    if (m_Parms.groups != 1 && !Has(kGroups))
        Raise(ErrorCode::GpuLayerParamInvalid, "Groups not supported with selected convolution kernel.");
    // This has to come before the input width is extended below, which adds m_Parms.padding: a
    // reflect-padded input gets no extra columns.
    if (m_Parms.padding_mode == DlSystem::PaddingType::Reflect)
        m_Parms.padding = m_Parms.padding_y = 0;

    m_InputDim = PaddedImageDims(arguments.inputDims);
    m_OutputDim = PaddedImageDims(arguments.outputDims);
    // The width without HCW padding, from which SetOutputInHcw computes m_OutputDim[1] anew.
    m_OutputWidth = m_OutputDim[1];
    if (NeedsHcwImageArrangement())
        m_InputDim[1] += UInt(m_Parms.padding);

    // The converter checks the groups.
    const size_t inputChannels = arguments.inputDims[2];
    m_WeightDim = MakeWeightConverter(m_Program.layout, inputChannels, m_GroupIndex, m_Parms)->CalcWeightDim();
    // An item covers m_Program.columns output columns of one slice in this group. A width of 30,
    // 64 channels, 2 groups and 4 columns give {8, 8, height}.
    m_GlobalKernelDim = {m_OutputDim[2] / 4 / m_Parms.groups, DivideRoundingUp(m_OutputWidth, m_Program.columns),
                         m_OutputDim[0]};

    if (arguments.createWeights) {
        RearrangeWeightsKernel::CreateAndExecute(m_Context, m_Parms, inputChannels, m_GroupIndex, m_Program.layout,
                                                 arguments.weights, CreateWeightTensor(kFilterSlot));
        m_Context->AddInitTask(std::make_shared<AddBiasTask>(CreateWeightTensor(kBiasSlot), arguments.bias));
    }
}

std::shared_ptr<IGPUTensor> ConvolutionKernelBase::CreateChannelParameters(const GpuWeights& values) const
{
    auto tensor = CreateBufferTensor(m_Context, GetBiasDim(), ParameterType(m_Program), HostAccessType::Write);
    tensor->copyFrom(values, nullptr);
    return tensor;
}

void ConvolutionKernelBase::SetPreluParameter(const GpuWeights& slopes)
{
    // m_Scales serves prelu slopes and batch-norm scales alike, so a kernel takes one or the
    // other, once.
    if (m_Scales)
        Raise(ErrorCode::GpuLayerParamInvalid, "Duplicate use of prelu/batchnorm parameter");
    m_Scales = CreateChannelParameters(slopes);
}

void ConvolutionKernelBase::SetBatchNormParameters(const GpuWeights& scales, const GpuWeights& shifts)
{
    SetPreluParameter(scales);
    m_Shifts = CreateChannelParameters(shifts);
}

bool ConvolutionKernelBase::NeedsHcwImageArrangement() const
{
    return m_Program.layout == WeightLayout::Hcw || m_Program.layout == WeightLayout::LoadConstant;
}

void ConvolutionKernelBase::SetOutputInHcw(bool inHcw, short paddingX)
{
    if (inHcw && !NeedsHcwImageArrangement())
        Raise(ErrorCode::GpuKernelParamInvalid, "Kernel ", GetName(), " cannot write its output in HCW order");
    m_OutputInHcw = inHcw;
    // The padding is added to the stored width, so calls do not add up: a width of 32 with padding
    // 1 gives 33, and switching HCW off gives 32 again. The global work size is not affected.
    m_OutputDim[1] = m_OutputWidth + (inHcw ? UInt(paddingX) : 0);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Conv kernel %s setting output dim to %s", GetName().c_str(),
              DlSystem::DimString(m_OutputDim).c_str());
}

void ConvolutionKernelBase::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = CalcDefaultLocalWorkDim();

    const bool loadsConstants = m_Program.layout == WeightLayout::LoadConstant;
    const size_t inputSlices = m_InputDim[2] / 4;
    const size_t outputSlices = m_OutputDim[2] / 4;
    const size_t inputSlicesPerGroup = inputSlices / m_Parms.groups;

    // Arguments are bound by position, so the order of the Add calls, including the optional ones,
    // must match the parameters of the program.
    ArgumentSetter arguments = SetArguments(kernel, UnfoldedInput(0));
    // The offsets count slices: with 64 input channels, group 1 of 2 starts at slice 8 and has 8
    // of 16.
    if (Has(kGroups))
        arguments.Add(Short(inputSlicesPerGroup * m_GroupIndex), Short(inputSlicesPerGroup), Short(inputSlices),
                      Short(outputSlices / m_Parms.groups * m_GroupIndex), Short(outputSlices));
    else
        arguments.Add(Short(inputSlices));

    arguments.Add(Weight(kFilterSlot));
    if (loadsConstants)
        arguments.Add(Weight(kFilterSlot), Short(m_WeightDim[1] / 2));
    if (NeedsHcwImageArrangement()) {
        // Zero unless SetOutputInHcw added padding. For a width of 32 and padding 1 the last three
        // values are 33, 1 and 31.
        const int outputPadding = Short(m_OutputDim[1] - m_OutputWidth);
        arguments.Add(Short(m_InputDim[1]), Short(m_OutputInHcw), Short(m_OutputDim[1]), Short(outputPadding),
                      Short(Int(m_OutputWidth) - outputPadding));
    }

    arguments.Add(Weight(kBiasSlot), Short(m_Parms.kernel_size), Short(m_Parms.GetSizeY()), UnfoldedOutput(0));
    AddPlacement(arguments);
    if (Has(kDilation))
        arguments.Add(Short(m_Parms.dilation_x), Short(m_Parms.dilation_y));
    if (Has(kActivation))
        arguments.Add(Activation());
    // After SetPreluParameter alone the shifts are still null.
    if (Has(kPreluAndBatchNorm))
        arguments.Add(m_Scales.get(), m_Shifts.get());
    // The work range is rounded up to whole items, so the program needs the real width to find the
    // end of a row: at width 30 with 4 columns the last item spans 28 to 31.
    if (m_Program.columns > 1 || loadsConstants)
        arguments.Add(Short(m_OutputWidth));
    if (loadsConstants)
        arguments.Add(Short(m_OutputDim[0]));
}

void ConvolutionKernelBase::AddPlacement(ArgumentSetter& arguments) const
{
    arguments.Add(Short(m_Parms.padding), Short(m_Parms.GetPaddingY()), Short(m_Parms.stride),
                  Short(m_Parms.GetStrideY()));
}

cl::NDRange ConvolutionKernelBase::LocalRangeUpTo(size_t maxSlices) const
{
    constexpr size_t kWaveSize = 32;
    constexpr size_t kPreferredMinSlices = 4;
    constexpr size_t kPreferredMaxSlices = 8;
    return ComputeConvolution2DDimensions(m_Context, m_GlobalKernelDim, maxSlices, GetMaxWorkGroupSize(), kWaveSize,
                                          kPreferredMinSlices, kPreferredMaxSlices);
}

cl::NDRange ConvolutionKernelBase::LocalRangeForTier(size_t maxSlices) const
{
    // On this tier maxSlices is ignored and the covered pixels go into the choice instead.
    if (m_Context->IsDeviceTierVELM())
        return ComputeConvolution2DDimensionsForVelm(m_Context, m_GlobalKernelDim, CoveredPixels(),
                                                     GetMaxWorkGroupSize());
    return LocalRangeUpTo(maxSlices);
}

} // namespace DnnRuntime
