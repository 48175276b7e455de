/*
 * Sets up the kernels that finish an LSTM step: one turns the gates into the new cell state and
 * output, the other multiplies the output by the projection weights. Each instance is tied to one
 * time step. The cell state is carried from step to step in a single buffer, so the steps must run
 * in order. Projection kernels for further steps are made with ForStep, which shares the weights
 * instead of uploading them again.
 */
#include "DnnRuntime/kernels/compute/LstmOutputKernels.h"

#include "DnnRuntime/tensors/WeightTransform.h"

namespace DnnRuntime {
namespace {

// A projection's work group is the four outputs of a pixel by the slices into which their sums are split.
constexpr size_t kSlices = 8;

// Swaps the axes of a matrix while it is uploaded, because the projection keeps its weights as (O,
// 1, U) but receives them as (U, O). With extent (8, 6), the value in row 1, column 2 has source
// index 1 * 6 + 2 = 8 and is written to (2, 1).
class TransposeWeights final : public WeightTransform {
public:
    void transform(const Dims& extent, WeightWriter& write) override
    {
        for (size_t row = 0; row < extent[0]; ++row) {
            for (size_t column = 0; column < extent[1]; ++column)
                write(row * extent[1] + column, column, row);
        }
    }
};

} // namespace

std::shared_ptr<LstmOutputKernel> LstmOutputKernel::Create(const ContextPtr& context, const Dims& dims, size_t timeStep,
                                                           float cellClip, bool continuation)
{
    const CreationLog log("LstmOutputKernel");
    // The name selects a program with or without the continuation argument. The caller must attach
    // a continuation tensor in the first case and leave it out in the second.
    return std::make_shared<LstmOutputKernel>(context, continuation ? "lstm_output_with_continuation" : "lstm_output",
                                              dims, timeStep, cellClip);
}

LstmOutputKernel::LstmOutputKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                                   size_t timeStep, float cellClip)
    : GPUNeuralNetworkKernel(context, name,
                             createSlots<ActivationsNDSlot, BufferSlot<float>, ActivationsNDSlot, ActivationsNDSlot>(),
                             createSlots<ActivationsNDSlot, ActivationsNDSlot, ActivationsNDSlot>()),
      m_TimeStep(timeStep), m_CellClip(cellClip)
{
    // The output shape comes first, as the gate shape and StateDim are both derived from it.
    // Dimensions (2, 10, 62) give an output of (2, 10, 64), gates of (2, 1, 256) and a state of
    // (2, 1, 64).
    m_OutputDim = RoundUp4Back(RequireSequence(dims));
    m_InputDim = {dims[0], 1, kLstmGates * m_OutputDim[2]};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(StateDim());
}

Dims LstmOutputKernel::GetInputDim(size_t slot) const
{
    switch (slot) {
    case kCellState: return {m_OutputDim[0], m_OutputDim[2]};
    // The time axis is padded to whole groups of four, so 10 steps take 12 values.
    case kContinuation: return {m_OutputDim[0], RoundUp<4>(m_OutputDim[1])};
    case kInitialCellState: return StateDim();
    default: return m_InputDim;
    }
}

std::shared_ptr<IGPUTensor> LstmOutputKernel::CreateStateOutputTensor() const
{
    // The tensor is only created and returned here, not attached. Its shape also fits the final
    // output.
    return OutputSlots()[kFinalCellState]->CreateOutputTensor(m_Context, StateDim());
}

void LstmOutputKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // An OpenCL image argument cannot simply be left unset, so an absent image is replaced by one
    // that is bound anyway, and its flag is 0. An input stands in for the input, and the output
    // sequence for the two outputs.
    const OptionalImage initialCell(GetInputTensor(kInitialCellState), Input(kGates));
    const OptionalImage finalCell(GetOutputTensor(kFinalCellState), Output(kSequence));
    const OptionalImage finalOutput(GetOutputTensor(kFinalOutput), Output(kSequence));

    ArgumentSetter arguments = SetArguments(kernel, Input(kGates));
    // Arguments are numbered in the order they are added. If the attached tensor did not match the
    // program chosen in Create, every later argument would be off by one.
    if (GetInputTensor(kContinuation))
        arguments.Add(Input(kContinuation));
    arguments.Add(Input(kCellState), Output(kSequence), initialCell.image, finalCell.image, finalOutput.image,
                  Short(m_TimeStep), Short(m_OutputDim[1]), Short(m_OutputDim[0]), initialCell.present,
                  finalCell.present, finalOutput.present, m_CellClip);
}

std::shared_ptr<LstmProjectionKernel> LstmProjectionKernel::Create(const ContextPtr& context, const Dims& dims,
                                                                   const WeightsPtr& weights, const WeightsPtr& bias,
                                                                   size_t timeStep, float projectionClip)
{
    const CreationLog log("LstmProjectionKernel");
    auto kernel =
        std::make_shared<LstmProjectionKernel>(context, dims, MatrixWidth(*weights), timeStep, projectionClip);
    TransposeWeights transpose;
    kernel->Upload(*weights, &transpose, bias.get());
    // The program takes a bias in any case, so a missing one is replaced by zeros, which leave the
    // sums unchanged.
    if (!bias)
        kernel->CreateWeightTensor(1)->zeroInit();
    return kernel;
}

LstmProjectionKernel::LstmProjectionKernel(const ContextPtr& context, const Dims& dims, size_t outWidth,
                                           size_t timeStep, float projectionClip)
    : LstmWeightKernel(context, "lstm_projection", createSlots<ActivationsNDSlot>(),
                       createSlots<ActivationsNDSlot, ActivationsNDSlot>()),
      m_TimeStep(timeStep), m_ProjectionClip(projectionClip)
{
    m_InputDim = RoundUp4Back(RequireSequence(dims));
    m_OutputDim = CalcOutputDim(dims, outWidth);
    // Both sides use rounded sizes: weights of (64, 30) are held as (32, 1, 64).
    m_WeightDim = {m_OutputDim[2], 1, m_InputDim[2]};
    m_BiasDim = {m_OutputDim[2]};
    // One work item for each output channel of a pixel and each slice. With a batch of 2 and 30
    // outputs, which fill 8 pixels, the range is 4 x 8 x 16.
    m_GlobalKernelDim = {kChannelsPerPixel, kSlices, dims[0] * PackedChannels(outWidth)};
}

std::shared_ptr<LstmProjectionKernel> LstmProjectionKernel::ForStep(size_t timeStep) const
{
    // The dimensions passed on are already rounded, and rounding them again changes nothing. The
    // new kernel therefore has the same weight shape, as sharing requires.
    auto kernel =
        std::make_shared<LstmProjectionKernel>(m_Context, m_InputDim, m_OutputDim[2], timeStep, m_ProjectionClip);
    kernel->ShareWeightsOf(*this);
    return kernel;
}

void LstmProjectionKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // The first two local dimensions are fixed, so that a group holds all the slices of a pixel's
    // sums. Only the third is left to choose.
    m_LocalKernelDim = ComputeDefault1DLocalKernelDimWithFixedDims(m_GlobalKernelDim[2], 2, kChannelsPerPixel, kSlices,
                                                                   1, GetMaxWorkGroupSize());
    const size_t groupSize = kChannelsPerPixel * kSlices * m_LocalKernelDim[2];
    const OptionalImage finalOutput(GetOutputTensor(1), Output(0));
    // Local memory is one float for each work item: a group of 4 x 8 x 1 takes 128 bytes.
    SetArguments(kernel, Input(0), Weight(0), Weight(1), Output(0), finalOutput.image,
                 cl::Local(groupSize * sizeof(cl_float)), Short(m_TimeStep), Short(m_InputDim[1]), Short(m_InputDim[0]),
                 finalOutput.present, m_ProjectionClip);
}

} // namespace DnnRuntime
