/*
 * Sets up the normalisation of one step's gate vectors, either in a single kernel or in two
 * phases. In the split form, phase 1 reduces the gates to a small float buffer, and phase 2 reads
 * that buffer along with the gates themselves. All three kernels derive their shapes from the same
 * helpers, so the phases agree on the layout for equal `dims`. Only the first phase needs local
 * memory, and it settles its work size when its arguments are set.
 */
#include "DnnRuntime/kernels/compute/LstmNormalizationKernels.h"

namespace DnnRuntime {
namespace {

using Phase1 = LstmNormalizationKernelOptimizedPhase1;
using Phase2 = LstmNormalizationKernelOptimizedPhase2;

// The width in phase 1 doubles from 1, so a power of two here is a limit that it can meet exactly.
constexpr size_t kMostItemsPerGate = 32;

// The gate vectors of one step.
Dims CalcInputOutputDim(const Dims& dims)
{
    // Every gate must begin on a pixel boundary, which needs U to be a multiple of 4. Dimensions
    // (2, 10, 64) give (2, 1, 256): the time axis shrinks to the one step served.
    if (RequireSequence(dims)[2] % kChannelsPerPixel != 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "LSTM cell size ", dims[2], " is not divisible by 4");
    return {dims[0], 1, kLstmGates * dims[2]};
}

Dims StatisticsDim(const Dims& gates)
{
    // Two statistics for each of the four gates, so a batch of 2 gives (2, 8).
    return {gates[0], 2 * kLstmGates};
}

size_t PixelsPerGate(const Dims& gates)
{
    // For 256 channels this is 256 / 4 / 4 = 16 pixels.
    return gates[2] / kLstmGates / kChannelsPerPixel;
}

} // namespace

std::shared_ptr<LstmNormalizationKernel> LstmNormalizationKernel::Create(const ContextPtr& context, const Dims& dims,
                                                                         const WeightsPtr& weights,
                                                                         const WeightsPtr& bias, float epsilon)
{
    auto kernel = std::make_shared<LstmNormalizationKernel>(context, dims, epsilon);
    kernel->Upload(*weights, nullptr, bias.get());
    return kernel;
}

LstmNormalizationKernel::LstmNormalizationKernel(const ContextPtr& context, const Dims& dims, float epsilon)
    : LstmWeightKernel(context, "lstm_normalization", createSlots<ActivationsNDSlot>(),
                       createSlots<ActivationsNDSlot>()),
      m_Epsilon(epsilon)
{
    m_InputDim = m_OutputDim = CalcInputOutputDim(dims);
    m_WeightDim = m_BiasDim = {m_InputDim[2]};
    m_GlobalKernelDim = {kLstmGates, 1, dims[0]};
}

void LstmNormalizationKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Weight(0), Weight(1), Output(0), Short(PixelsPerGate(m_InputDim)),
                 Short(m_InputDim[0]), m_Epsilon);
}

std::shared_ptr<Phase1> Phase1::Create(const ContextPtr& context, const Dims& dims, float epsilon)
{
    const CreationLog log("LstmNormalizationKernelOptimizedPhase1");
    return std::make_shared<Phase1>(context, dims, epsilon);
}

Phase1::LstmNormalizationKernelOptimizedPhase1(const ContextPtr& context, const Dims& dims, float epsilon)
    : GPUNeuralNetworkKernel(context, "lstm_normalization_optimized_phase1", createSlots<ActivationsNDSlot>(),
                             createSlots<BufferSlot<float>>()),
      m_Epsilon(epsilon)
{
    m_InputDim = CalcInputOutputDim(dims);
    m_OutputDim = StatisticsDim(m_InputDim);
    size_t width = 1;
    // Finds the smallest power of two that covers a gate's pixels, up to the limit: 5 pixels give
    // 8 items, 40 give 32. Being a power of two, the width can later be halved without a
    // remainder.
    while (width < std::min(PixelsPerGate(m_InputDim), kMostItemsPerGate))
        width *= 2;
    m_GlobalKernelDim = {width, kLstmGates, dims[0]};
}

void Phase1::SetupKernelArguments(cl::Kernel& kernel)
{
    // A group must span all four gates. Where the device allows fewer work items, each takes more pixels.
    size_t width = m_GlobalKernelDim[0];
    // If the device allows 64 items, a width of 32 would need 128 and is halved once, to 16.
    while (width > 1 && width * kLstmGates > GetMaxWorkGroupSize())
        width /= 2;
    // The global width has to shrink along with the local one, or a gate would be spread over
    // several groups.
    m_GlobalKernelDim = {width, kLstmGates, m_InputDim[0]};
    m_LocalKernelDim =
        ComputeDefault1DLocalKernelDimWithFixedDims(m_InputDim[0], 2, width, kLstmGates, 1, GetMaxWorkGroupSize());
    const size_t groupSize = width * kLstmGates * m_LocalKernelDim[2];
    // Each work item has two float4 of local memory. A group of 16 x 4 x 1 items thus takes 128 of
    // them, or 2048 bytes, which is known only once the local range is chosen.
    SetArguments(kernel, Input(0), Output(0), Short(PixelsPerGate(m_InputDim)), Short(m_InputDim[0]), m_Epsilon,
                 cl::Local(2 * groupSize * sizeof(cl_float4)));
}

std::shared_ptr<Phase2> Phase2::Create(const ContextPtr& context, const Dims& dims, const WeightsPtr& weights,
                                       const WeightsPtr& bias)
{
    const CreationLog log("LstmNormalizationKernelOptimizedPhase2");
    auto kernel = std::make_shared<Phase2>(context, dims);
    kernel->Upload(*weights, nullptr, bias.get());
    return kernel;
}

Phase2::LstmNormalizationKernelOptimizedPhase2(const ContextPtr& context, const Dims& dims)
    : LstmWeightKernel(context, "lstm_normalization_optimized_phase2",
                       createSlots<ActivationsNDSlot, BufferSlot<float>>(), createSlots<ActivationsNDSlot>())
{
    m_InputDim = m_OutputDim = CalcInputOutputDim(dims);
    m_WeightDim = m_BiasDim = {m_InputDim[2]};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_InputDim);
}

Dims Phase2::GetInputDim(size_t slot) const
{
    // Slot 1 is the buffer that phase 1 fills, so its shape comes from the helper that also sizes
    // that output.
    return slot == 1 ? StatisticsDim(m_InputDim) : m_InputDim;
}

void Phase2::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Input(1), Weight(0), Weight(1), Output(0), Short(m_InputDim[0]));
}

} // namespace DnnRuntime
