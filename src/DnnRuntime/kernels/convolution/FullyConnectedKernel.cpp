/*
 * Lays out the matrix of a fully connected layer for one of two GPU programs and sets their
 * arguments. The factory picks the program by the image height limit; the kernel's constructor
 * then checks the matrix against the input, derives the padded dimensions and, if asked, fills the
 * filter through a transform. Both transforms walk the input with ForEachInput, so the filter has
 * zeros wherever the padded input vector has padding. Work group sizes are chosen at argument
 * setup, before the arguments, because the scratch memory of "fc_Wtx" depends on them.
 */
#include "DnnRuntime/kernels/convolution/FullyConnectedKernel.h"

#include "DnnRuntime/tensors/WeightTransform.h"
#include "core/network/WeightLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::IndexBackward;

// The work items that share one output of "fc_Wtx".
constexpr size_t kLanes = 8;

// Calls place(source, index in the padded vector) for every element of that vector, given the source of the first.
template <typename Place>
void ForEachInput(const Dims& inputDims, size_t source, Place place)
{
    // Sources are dense, while the padded vector has gaps. For dims {2, 3} the size is 2 * 4 = 8:
    // sources 0 to 2 go to indices 0 to 2, index 3 gets zero, sources 3 to 5 go to indices 4 to 6,
    // and index 7 gets zero.
    const size_t channels = inputDims.back();
    const size_t paddedChannels = RoundUp<4>(channels);
    const size_t size = DlSystem::DimSize(RoundUp4Back(inputDims));
    for (size_t position = 0; position < size; position += paddedChannels) {
        for (size_t channel = 0; channel < channels; ++channel)
            place(static_cast<std::ptrdiff_t>(source++), position + channel);
        for (size_t channel = channels; channel < paddedChannels; ++channel)
            place(WeightWriter::kZero, position + channel);
    }
}

// Keeps a row for each output and spreads it over the padded input. The source has weightDims[1]
// unpadded elements per output, so that product gives the start of each row.
class ConvertWeights final : public WeightTransform {
public:
    explicit ConvertWeights(Dims inputDims) : m_InputDims(std::move(inputDims)) {}

    void transform(const Dims& weightDims, WeightWriter& write) override
    {
        for (size_t output = 0; output < weightDims[0]; ++output)
            ForEachInput(m_InputDims, output * weightDims[1],
                         [&](std::ptrdiff_t source, size_t input) { write(source, output, input); });
    }

private:
    Dims m_InputDims;
};

// The outputs are the channels of the filter, so they may be folded.
class TransposeFCWeights final : public WeightTransform {
public:
    TransposeFCWeights(Dims inputDims, const GPUImageLayout& layout)
        : m_InputDims(std::move(inputDims)), m_Layout(layout)
    {}

    void transform(const Dims& weightDims, WeightWriter& write) override
    {
        // An image row has room for this many outputs; the rest continue on further rows,
        // packedChannelsHeight of them for each input. With 8 outputs per row and a height of 2,
        // output 13 of input 3 goes to row 3 * 2 + 1 = 7, column 5.
        const size_t outputsPerRow = m_Layout.packedChannelsWidth * kChannelsPerPixel;
        // Runs on to a multiple of four to fill the last pixel. The extra outputs have no row in
        // the source, so they get zeros for every input.
        for (size_t output = 0; output < RoundUp<4>(weightDims[0]); ++output) {
            const size_t row = output / outputsPerRow;
            const size_t column = output % outputsPerRow;
            ForEachInput(m_InputDims, output * weightDims[1], [&](std::ptrdiff_t source, size_t input) {
                write(output < weightDims[0] ? source : WeightWriter::kZero,
                      input * m_Layout.packedChannelsHeight + row, column);
            });
        }
    }

private:
    Dims m_InputDims;
    GPUImageLayout m_Layout;
};

} // namespace

FullyConnectedKernelBase::FullyConnectedKernelBase(const ContextPtr& context, std::string name, const Dims& inputDims,
                                                   size_t numOutputs, const GpuWeights& weights)
    : WeightKernel(context, std::move(name), createSlots<Activations1DSlot, Activations1DSlot>(),
                   createSlots<Activations1DSlot>(), FilterAndBiasSlots(*context, weights))
{
    const Dims& matrix = weights.extent();
    if (matrix.size() != 2 || matrix[0] != numOutputs)
        Raise(ErrorCode::GpuTensorDimsInvalid, "Convert FC weights: Host tensor dimensions ",
              DlSystem::DimString(matrix), " do not give ", numOutputs, " outputs");
    // The matrix is measured against the unpadded input: dims {2, 3} need 6 columns, although the
    // vector on the GPU has 8 elements.
    if (inputDims.empty() || matrix[1] != DlSystem::DimSize(inputDims))
        Raise(ErrorCode::GpuTensorDimsInvalid, "Convert FC weights: Host tensor dimensions ", matrix[1],
              "  do not match ", IndexBackward(inputDims, 2, 1), '*', IndexBackward(inputDims, 1, 1), '*',
              IndexBackward(inputDims, 0, 1));

    m_InputDim = {DlSystem::DimSize(RoundUp4Back(inputDims))};
    m_OutputDim = {RoundUp<4>(numOutputs)};
}

void FullyConnectedKernelBase::CreateWeights(const GpuWeights& weights, WeightTransform& transform,
                                             const GpuWeights* bias)
{
    CreateWeightTensor(kFilterSlot)->copyFrom(weights, &transform);
    // FillBias would turn a null bias into zeros, so this check is what leaves the slot empty.
    if (bias)
        FillBias(*CreateWeightTensor(kBiasSlot), bias);
}

void FullyConnectedKernelBase::SetCommonArguments(cl::Kernel& kernel, size_t scratchItems)
{
    const bool accumulates = GetInputTensor(1) != nullptr;
    // Without an earlier result, input 0 is bound a second time to fill the last tensor argument,
    // and the flag added below is 0.
    ArgumentSetter arguments = SetArguments(kernel, UnfoldedInput(0), Weight(kFilterSlot),
                                            GetWeightTensor(kBiasSlot).get(), Output(0), Input(accumulates ? 1 : 0));
    // Arguments are numbered in the order they are added, so the scratch has to stay between the
    // tensors and the flag.
    if (scratchItems != 0)
        arguments.Add(cl::Local(scratchItems * sizeof(cl_float)));
    arguments.Add(Short(accumulates), Activation(), GetOutputScalingFactor());
}

FullyConnectedWtxKernel::FullyConnectedWtxKernel(const ContextPtr& context, const Dims& inputDims, size_t numOutputs,
                                                 const GpuWeights& weights, const GpuWeights* bias, bool createWeights)
    : FullyConnectedKernelBase(context, "fc_Wtx", inputDims, numOutputs, weights)
{
    m_FilterDim = {numOutputs, 1, m_InputDim[0]};
    // The third dimension counts pixels of output: 10 outputs give 3 steps, each with
    // kChannelsPerPixel * kLanes work items.
    m_GlobalKernelDim = {kChannelsPerPixel, kLanes, PackedChannels(numOutputs)};
    if (createWeights) {
        ConvertWeights transform(inputDims);
        CreateWeights(weights, transform, bias);
    }
}

void FullyConnectedWtxKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // Must precede the arguments: the scratch holds kChannelsPerPixel * kLanes floats for each
    // step of the work group's third dimension.
    m_LocalKernelDim = ComputeDefault1DLocalKernelDimWithFixedDims(m_GlobalKernelDim[2], 2, kChannelsPerPixel, kLanes,
                                                                   1, GetMaxWorkGroupSize());
    SetCommonArguments(kernel, kChannelsPerPixel * kLanes * m_LocalKernelDim[2]);
}

FullyConnectedXwKernel::FullyConnectedXwKernel(const ContextPtr& context, const Dims& inputDims, size_t numOutputs,
                                               const GpuWeights& weights, const GpuWeights* bias, bool createWeights)
    : FullyConnectedKernelBase(context, "fc_xW", inputDims, numOutputs, weights)
{
    m_FilterDim = {m_InputDim[0], 1, m_OutputDim[0]};
    m_GlobalKernelDim = {PackedChannels(numOutputs), 1, 1};
    if (createWeights) {
        // The transform folds the outputs as this image layout does, so m_FilterDim must be set
        // first.
        TransposeFCWeights transform(inputDims, CalculateImageLayout(context, m_FilterDim));
        CreateWeights(weights, transform, bias);
    }
}

void FullyConnectedXwKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = ComputeDefault1DLocalKernelDim(m_Context, m_GlobalKernelDim[0], GetMaxWorkGroupSize());
    SetCommonArguments(kernel, 0);
}

std::shared_ptr<WeightKernel>
FullyConnectedKernelFactory::Create(const DlSystem::LayerDescriptor::FullyConnected& layer, const Dims& paddedInputDims,
                                    const Dims& inputDims, const Dims& outputDims, size_t weightIndex,
                                    bool createWeights) const
{
    const WeightsPtr weights = GpuWeights::Create(layer.weights.at(weightIndex));
    // A layer with three weight matrices passes its bias at index 2; indices 0 and 1 get null, so
    // the bias is added once.
    const WeightsPtr bias = weightIndex + 1 == layer.weights.size() ? OptionalWeights(layer.bias) : nullptr;
    const size_t numOutputs = outputDims.at(0);
    const size_t maxRows = m_Context->GetImage2dMaxHeight();
    // "fc_xW" needs a row for each padded input, so it is taken if the outputs exceed the image
    // height and the inputs do not. If both exceed it, the choice falls back to "fc_Wtx".
    if (numOutputs > maxRows && DlSystem::DimSize(paddedInputDims) <= maxRows)
        return std::make_shared<FullyConnectedXwKernel>(m_Context, inputDims, numOutputs, *weights, bias.get(),
                                                        createWeights);
    return std::make_shared<FullyConnectedWtxKernel>(m_Context, inputDims, numOutputs, *weights, bias.get(),
                                                     createWeights);
}

} // namespace DnnRuntime
