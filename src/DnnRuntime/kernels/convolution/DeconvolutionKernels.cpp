/*
 * Builds the kernels for transposed convolutions: each lays the layer's filter out as an image for
 * its program and sets the program's arguments and work sizes. The factory picks the class from
 * the groups and the device's image width. A constructor first lets the base check the window,
 * then describes its layout as a function from image element to filter element and passes it to
 * SetFilter, which checks the filter's extents before writing. SetupKernelArguments comes later
 * and settles the local range along with the arguments.
 */
#include "DnnRuntime/kernels/convolution/DeconvolutionKernels.h"

#include "DnnRuntime/tensors/WeightTransform.h"
#include "Infrastructure/Logging/Log.h"
#include "core/network/WeightLayers.h"

namespace DnnRuntime {
namespace {

// For each work item of the kernels without groups.
constexpr size_t kColumns = 5;

// Each layout is told as the source of every element of the filter image, so that all its padding is written too.
template <typename SourceOf>
class FilterLayout final : public WeightTransform {
public:
    // Both extents count single elements, not pixels of four, so callers multiply an image's width
    // by 4.
    FilterLayout(size_t rows, size_t columns, SourceOf sourceOf)
        : m_Rows(rows), m_Columns(columns), m_SourceOf(sourceOf)
    {}

    // Visits every destination element once and asks where its value comes from. The extents come
    // from the constructor, so the argument is ignored.
    void transform(const Dims&, WeightWriter& write) override
    {
        for (size_t row = 0; row < m_Rows; ++row) {
            for (size_t column = 0; column < m_Columns; ++column)
                write(m_SourceOf(row, column), row, column);
        }
    }

private:
    size_t m_Rows;
    size_t m_Columns;
    SourceOf m_SourceOf;
};

// The index may be out of range when `exists` is false, since it is then dropped in favour of
// kZero.
std::ptrdiff_t SourceIf(bool exists, size_t index)
{
    return exists ? static_cast<std::ptrdiff_t>(index) : WeightWriter::kZero;
}

// For each output coordinate, the first input whose window covers it; `numInputs` if there is none.
std::vector<cl_short> FirstInputs(size_t numInputs, size_t numOutputs, const DlSystem::ConvParms& parms)
{
    std::vector<cl_short> first(numOutputs, Short(numInputs));
    // Going from the last input down lets the smallest one write last and win. With stride 2, size
    // 3, padding 1, two inputs and four outputs, input 1 marks outputs 1 to 3, then input 0 marks
    // 0 and 1, which gives 0, 0, 1, 1.
    for (int64_t input = Int(numInputs) - 1; input >= 0; --input) {
        const int64_t start = input * parms.stride - parms.padding;
        const int64_t end = std::min<int64_t>(start + parms.kernel_size, Int(numOutputs));
        for (int64_t output = std::max<int64_t>(start, 0); output < end; ++output)
            first[UInt(output)] = Short(input);
    }
    return first;
}

} // namespace

// Leaves m_FilterDim empty, as the image's shape depends on the derived class's layout. Each
// derived constructor must call SetFilter before GetWeightDim can answer for the filter.
DeconvolutionKernelBase::DeconvolutionKernelBase(const Arguments& arguments, std::string name)
    : WeightKernel(arguments.context, std::move(name), createSlots<ActivationsNDSlot>(),
                   createSlots<ActivationsNDSlot>(), FilterAndBiasSlots(*arguments.context, *arguments.weights)),
      m_Parms(arguments.parms), m_Size(UInt(m_Parms.kernel_size)), m_Stride(UInt(m_Parms.stride))
{
    if (m_Parms.GetSizeY() != m_Parms.kernel_size || m_Parms.GetStrideY() != m_Parms.stride ||
        m_Parms.GetPaddingY() != m_Parms.padding)
        Raise(ErrorCode::GpuLayerParamInvalid,
              "Deconvolution needs the same size, stride and padding in both directions");
    // The stride is a divisor later on, and the window arithmetic here takes a window's positions
    // to be adjacent, which dilation would break.
    if (m_Stride == 0 || m_Parms.padding < 0 || m_Parms.dilation_x > 1 || m_Parms.dilation_y > 1)
        Raise(ErrorCode::GpuLayerParamInvalid,
              "Deconvolution needs a positive stride, no negative padding and no dilation");
    m_InputDim = PaddedImageDims(arguments.inputDims);
    m_OutputDim = PaddedImageDims(arguments.outputDims);
}

// Checks the layer's filter against its channels and groups, then records the image's shape and
// fills the tensors if this kernel owns them. The transform is used only during the call, so it
// may live on the caller's stack.
void DeconvolutionKernelBase::SetFilter(const Arguments& arguments, Dims filterDim, WeightTransform& transform)
{
    // The factory takes 0 groups over 0 channels for depthwise, so no kernel has checked them yet.
    if (m_Parms.groups == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Deconvolution needs at least one group");
    const Dims expected{m_Size, m_Size, arguments.inputDims[2], arguments.outputDims[2] / m_Parms.groups};
    const Dims& extent = arguments.weights->extent();
    if (DlSystem::IndexBackward(extent, 1, 0) == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "The third dimension should be non-zero for kernel ");
    // The remainders need their own test because the division above rounds down: 10 outputs in 4
    // groups would otherwise accept a filter with 2 outputs per group.
    if (extent != expected || arguments.inputDims[2] % m_Parms.groups != 0 ||
        arguments.outputDims[2] % m_Parms.groups != 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Deconvolution weights ", DlSystem::DimString(extent),
              " do not lead from ", arguments.inputDims[2], " to ", arguments.outputDims[2], " channels in ",
              m_Parms.groups, " group(s)");

    // Set even when the caller attaches the weights, since GetWeightDim reports it in both cases.
    m_FilterDim = std::move(filterDim);
    if (arguments.createWeights) {
        CreateWeightTensor(kFilterSlot)->copyFrom(*arguments.weights, &transform);
        FillBias(*CreateWeightTensor(kBiasSlot), arguments.bias.get());
    }
}

// Sets the leading run of arguments and returns the setter, so that a derived class can append its
// own in order. Channels are passed as slices of the padded depths.
ArgumentSetter DeconvolutionKernelBase::SetFilterArguments(cl::Kernel& kernel)
{
    return SetArguments(kernel, UnfoldedInput(0), Short(m_InputDim[2] / 4), Short(m_OutputDim[2] / 4),
                        Weight(kFilterSlot), Weight(kBiasSlot), Short(m_Size), UnfoldedOutput(0),
                        Short(m_Parms.padding), Short(m_Stride));
}

// The first value, added to an output coordinate and divided by the stride, rounding down, gives
// the first input whose window covers it. With size 4, stride 2 and padding 1 it is -1, so output
// 3 leads to input 1, whose window spans 1 to 4. The sum is made in 64 bits and narrowed only at
// the end.
std::tuple<cl_short, cl_short, cl_short> DeconvolutionKernelBase::ExtentArguments() const
{
    return {Short(int64_t{m_Parms.padding} + m_Parms.stride - m_Parms.kernel_size), Short(m_OutputDim[1]),
            Short(m_OutputDim[0])};
}

DeconvolutionNoGroupsKernel::DeconvolutionNoGroupsKernel(const Arguments& arguments)
    : DeconvolutionKernelBase(arguments, arguments.parms.stride == arguments.parms.kernel_size
                                             ? "deconvolution_non_overlapping"
                                             : "deconvolution_overlapping")
{
    const size_t inputs = arguments.inputDims[2];
    const size_t outputs = arguments.outputDims[2];
    const size_t inputSlices = PackedChannels(inputs);
    const Dims filterDim{PackedChannels(outputs) * inputSlices, 4 * m_Size * m_Size, 4};
    // A window position takes 16 elements: four output channels with four input channels each.
    // With 8 inputs and 8 outputs there are 2 input slices, so row 3, column 22 is position 1,
    // output 5, input 6, and comes from element (1 * 8 + 6) * 8 + 5 = 117.
    FilterLayout layout(filterDim[0], 4 * filterDim[1], [=](size_t row, size_t column) {
        const size_t tap = column / 16;
        const size_t output = 4 * (row / inputSlices) + column / 4 % 4;
        const size_t input = 4 * (row % inputSlices) + column % 4;
        return SourceIf(input < inputs && output < outputs, (tap * inputs + input) * outputs + output);
    });
    SetFilter(arguments, filterDim, layout);
}

// Fewer slices are allowed in a group as the range gets wider: up to 6 for 16 columns, 4 for 32
// and 2 beyond. It reads m_GlobalKernelDim, which must be set first.
cl::NDRange DeconvolutionNoGroupsKernel::CalcDefaultLocalWorkDim() const
{
    const size_t columns = m_GlobalKernelDim[1];
    const size_t maxSlices = columns > 32 ? 2 : columns > 16 ? 4 : 6;
    return ComputeDefault2DDimensionsRect(m_Context, m_GlobalKernelDim, maxSlices, GetMaxWorkGroupSize());
}

void DeconvolutionNoGroupsKernel::CalculateDeconvWorkDims()
{
    const size_t slices = m_OutputDim[2] / 4;
    // Work items come in blocks of `m_Stride`, and each block covers five times as many columns. A
    // width of 64 with stride 2 needs 7 blocks, hence 14 work items.
    const size_t columns = DivideRoundingUp(m_OutputDim[1], kColumns * m_Stride) * m_Stride;
    const size_t rows = m_OutputDim[0];
    m_GlobalKernelDim = {slices, columns, rows};
    m_LocalKernelDim = CalcDefaultLocalWorkDim();

    // Where the range's divisors make poor groups, idle work items are the smaller loss.
    constexpr size_t kGoodGroup = 192;
    const cl::NDRange& local = m_LocalKernelDim;
    // A range without dimensions has no sizes to read, so that test goes first. Small groups are
    // kept when the whole range has fewer than 768 work items.
    if (local.dimensions() == 0 ||
        (local[0] * local[1] * local[2] < kGoodGroup && slices * columns * rows >= 4 * kGoodGroup)) {
        m_GlobalKernelDim = {slices, RoundUp<32>(columns), RoundUp<32>(rows)};
        m_LocalKernelDim = CalcDefaultLocalWorkDim();
    }
}

void DeconvolutionNoGroupsKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    CalculateDeconvWorkDims();
    // The base constructor has refused a stride of 0, so the reciprocal is finite.
    SetFilterArguments(kernel).Add(1.0f / static_cast<float>(m_Stride), ExtentArguments());
}

DeconvolutionDepthwiseKernel::DeconvolutionDepthwiseKernel(const Arguments& arguments)
    : DeconvolutionKernelBase(arguments, "deconvolution_depthwise_overlapping")
{
    const size_t channels = arguments.inputDims[2];
    const size_t padded = m_InputDim[2];
    // Counting positions down from the last one turns the window by 180 degrees. With size 3 and 6
    // channels padded to 8, row 0, column 10 is channel 2 of position 8 - 1 = 7, which is element
    // 7 * 6 + 2 = 44. Channels 6 and 7 are zero.
    FilterLayout layout(m_Size, m_Size * padded, [=, size = m_Size](size_t row, size_t column) {
        const size_t tap = size * size - 1 - (row * size + column / padded);
        return SourceIf(column % padded < channels, tap * channels + column % padded);
    });
    SetFilter(arguments, {m_Size, m_Size, padded}, layout);

    // One table serves rows and columns, because stride, size and padding are the same for both;
    // it is made for the longer side.
    m_FirstInputs = CreateTable(m_Context, FirstInputs(std::max(m_InputDim[0], m_InputDim[1]),
                                                       std::max(m_OutputDim[0], m_OutputDim[1]), m_Parms));
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void DeconvolutionDepthwiseKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    const size_t slices = m_GlobalKernelDim[0];
    // A group takes as many slices as it may and spends what is left on the second axis: 16 slices
    // with a limit of 256 give 16 x 16 x 1.
    const size_t localSlices = std::min(slices, GetMaxWorkGroupSize());
    m_LocalKernelDim = {localSlices, GetMaxWorkGroupSize() / localSlices, 1};
    SetArguments(kernel, UnfoldedInput(0), Weight(kFilterSlot), Weight(kBiasSlot), UnfoldedOutput(0), Short(m_Size),
                 Short(m_Parms.padding), Short(m_Stride), Short(slices), Short(m_OutputDim[1]), Short(m_OutputDim[0]),
                 Short(DivideRoundingUp(m_Size, m_Stride)), *m_FirstInputs);
}

DeconvolutionByGroupOverlappingKernel::DeconvolutionByGroupOverlappingKernel(const Arguments& arguments)
    : DeconvolutionKernelBase(arguments, "deconvolution_by_group_overlapping")
{
    const size_t groups = m_Parms.groups;
    const size_t inputs = arguments.inputDims[2];
    // Must precede the divisions below, as SetFilter checks the groups only later. Fewer inputs
    // than groups would make `inputsPerGroup` 0, which is a divisor too.
    if (groups == 0 || inputs < groups)
        Raise(ErrorCode::GpuLayerParamInvalid,
              "Maximum packed channels for any group should be non-zero for deconvolution by group kernel");

    const size_t inputsPerGroup = inputs / groups;
    std::vector<cl_ushort> firstSlices;
    std::vector<cl_ushort> numSlices;
    for (size_t group = 0; group < groups; ++group) {
        const size_t first = group * inputsPerGroup;
        firstSlices.push_back(Narrow<cl_ushort>(first / 4));
        // The offset inside the first slice counts as well, since a group may straddle slices.
        // With 9 inputs in 3 groups the groups start at channels 0, 3 and 6, so their first slices
        // are 0, 0 and 1 and they touch 1, 2 and 2 slices.
        numSlices.push_back(Narrow<cl_ushort>(PackedChannels(first % 4 + inputsPerGroup)));
    }
    m_MaxSlices = *std::max_element(numSlices.begin(), numSlices.end());

    const size_t outputs = arguments.outputDims[2];
    const size_t outputsPerGroup = outputs / groups;
    const size_t tapLength = 4 * m_MaxSlices;
    // Slices may be shared with neighbouring groups, whose channels get zeros here, as do the
    // slices that a group has fewer than the maximum. In the example above, group 1 starts at
    // slice 0, so its columns 0 to 2 are zero and column 3 is its first input. The captures are
    // references, which is enough because SetFilter runs the layout before this constructor
    // returns, and after checking that the groups divide the outputs.
    FilterLayout layout(outputs, tapLength * m_Size * m_Size, [&](size_t output, size_t column) {
        const size_t group = output / outputsPerGroup;
        const size_t input = 4 * size_t{firstSlices[group]} + column % tapLength;
        return SourceIf(input / inputsPerGroup == group,
                        (column / tapLength * inputs + input) * outputsPerGroup + output % outputsPerGroup);
    });
    const Dims filterDim{outputs, m_MaxSlices * m_Size * m_Size, 4};
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Weight dim for deconv kernel %s", DlSystem::DimString(filterDim).c_str());
    SetFilter(arguments, filterDim, layout);
    if (arguments.createWeights) {
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "transform weightDim: { %zu, %zu, %zu }", filterDim[0], filterDim[1],
                  filterDim[2]);
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "transform: numInCh = %zu numOutCh = %zu", inputs, outputs);
    }

    m_FirstSlices = CreateTable(m_Context, firstSlices);
    m_NumSlices = CreateTable(m_Context, numSlices);
    // One work item for each output channel, not for each slice.
    m_GlobalKernelDim = {m_OutputDim[2], m_OutputDim[1], m_OutputDim[0]};
}

void DeconvolutionByGroupOverlappingKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // The local range must be settled before the arguments, because the local buffer holds one
    // float for each work item of a group.
    m_LocalKernelDim =
        ComputeDefault2DDimensionsRectWithFixedChannels(m_GlobalKernelDim, kChannelsPerPixel, GetMaxWorkGroupSize());
    const size_t groupSize = m_LocalKernelDim[0] * m_LocalKernelDim[1] * m_LocalKernelDim[2];
    // The filter's rows give the output channels without padding; m_OutputDim has the padded
    // number, which need not divide by the groups.
    const size_t outputs = GetWeightDim(kFilterSlot)[0];
    SetFilterArguments(kernel).Add(ExtentArguments(), Short(m_Parms.groups), Short(outputs / m_Parms.groups),
                                   Short(m_MaxSlices), *m_FirstSlices, *m_NumSlices,
                                   cl::Local(groupSize * sizeof(cl_float)));
}

std::shared_ptr<WeightKernel> DeconvolutionKernelFactory::Create(const DlSystem::LayerDescriptor::Deconvolution& layer,
                                                                 const Dims& inputDims, bool createWeights) const
{
    const DlSystem::ConvParms& parms = layer.parms;
    if (layer.weights.size() != 1)
        Raise(ErrorCode::GpuLayerParamInvalid, "Deconvolution weights size should be 1");
    // A larger stride would leave output positions that no window covers.
    if (parms.stride > parms.kernel_size)
        Raise(ErrorCode::GpuLayerParamInvalid, "stride ", parms.stride, " should be <= size ", parms.kernel_size);

    const DlSystem::SpanPtr& filter = layer.weights[0];
    const Dims outputDims = DlSystem::NativeDims(layer.GetOutputDims().at(0), 3);
    const DeconvolutionKernelBase::Arguments arguments{
        m_Context,    parms, inputDims, outputDims, GpuWeights::Create(filter), OptionalWeights(layer.bias),
        createWeights};
    // Tested first, so a layer with one input and one output channel counts as ungrouped, not as
    // depthwise.
    if (parms.groups == 1)
        return std::make_shared<DeconvolutionNoGroupsKernel>(arguments);

    const bool depthwise = parms.groups == DlSystem::IndexBackward(inputDims, 0, 0) &&
                           parms.groups == DlSystem::IndexBackward(outputDims, 0, 0);
    // The product is the width in pixels of the depthwise filter image: 3 x 250 = 750 for size 3
    // and 1000 channels. If the device cannot hold it, the kernel for any groups takes over, whose
    // rows do not widen with the number of channels when each is its own group.
    if (depthwise && filter->extent(1) * PackedChannels(filter->extent(2)) < m_Context->GetImage2dMaxWidth())
        return std::make_shared<DeconvolutionDepthwiseKernel>(arguments);
    return std::make_shared<DeconvolutionByGroupOverlappingKernel>(arguments);
}

} // namespace DnnRuntime
