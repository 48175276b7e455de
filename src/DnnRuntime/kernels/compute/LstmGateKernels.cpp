/*
 * Sets up two weighted LSTM kernels. One transforms the whole input sequence to the gate width;
 * the other takes that result along with the output sequence and computes the gates for a single
 * time step. Both are built by a Create method that first constructs the kernel, which fixes the
 * weight shapes, and then uploads the weights. ForStep makes further gate kernels that share
 * weights already uploaded.
 */
#include "DnnRuntime/kernels/compute/LstmGateKernels.h"

#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {

using DlSystem::DimString;

std::shared_ptr<LstmXTransformKernel> LstmXTransformKernel::Create(const ContextPtr& context, const Dims& dims,
                                                                   const WeightsPtr& weights, const WeightsPtr& bias)
{
    // Being a named local, the log object lives until the return and so spans both construction
    // and upload.
    const CreationLog log("LstmXTransformKernel");
    // The dims are padded here because the constructor uses them as given; a direct caller must
    // pad them first.
    auto kernel = std::make_shared<LstmXTransformKernel>(context, RoundUp4Back(dims), MatrixWidth(*weights));
    // The weights are dereferenced and must exist, whereas the bias is handed on as a pointer.
    kernel->Upload(*weights, nullptr, bias.get());
    return kernel;
}

LstmXTransformKernel::LstmXTransformKernel(const ContextPtr& context, const Dims& dims, size_t gateWidth)
    : LstmWeightKernel(context, "lstm_x_transform", createSlots<ActivationsNDSlot>(), createSlots<ActivationsNDSlot>())
{
    m_InputDim = RequireSequence(dims);
    m_OutputDim = {dims[0], dims[1], RoundUp<4>(gateWidth)};
    // Padded dims of (1, 20, 40) and a gate width of 130 give weights of (40, 1, 132), a bias of
    // (132) and an output of (1, 20, 132).
    m_WeightDim = {dims[2], 1, RoundUp<4>(gateWidth)};
    m_BiasDim = {RoundUp<4>(gateWidth)};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "LstmXTransformKernel input dim %s m_InputDim %s output dim %s",
              DimString(dims).c_str(), DimString(m_InputDim).c_str(), DimString(m_OutputDim).c_str());
}

void LstmXTransformKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Weight(0), GetWeightTensor(1).get(), Output(0), Short(m_InputDim[1]),
                 Short(m_InputDim[0]));
}

std::shared_ptr<LstmGateKernel> LstmGateKernel::Create(const ContextPtr& context, const Dims& dims,
                                                       const WeightsPtr& weights, size_t timeStep, bool continuation,
                                                       bool skipActivations)
{
    const CreationLog log("LstmGateKernel");
    auto kernel = std::make_shared<LstmGateKernel>(context, continuation ? "lstm_gate_with_continuation" : "lstm_gate",
                                                   dims, MatrixWidth(*weights), timeStep, skipActivations);
    kernel->Upload(*weights, nullptr, nullptr);
    return kernel;
}

LstmGateKernel::LstmGateKernel(const ContextPtr& context, const std::string& name, const Dims& dims, size_t gateWidth,
                               size_t timeStep, bool skipActivations)
    : LstmWeightKernel(context, name,
                       createSlots<ActivationsNDSlot, ActivationsNDSlot, ActivationsNDSlot, ActivationsNDSlot>(),
                       createSlots<ActivationsNDSlot>(), false),
      m_TimeStep(timeStep), m_SkipActivations(skipActivations)
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "LstmGateKernel::LstmGateKernel inputDim %s", DimString(dims).c_str());
    m_InputDim = RoundUp4Back(RequireSequence(dims));
    m_OutputDim = CalcOutputDim(dims, gateWidth);
    m_WeightDim = {m_InputDim[2], 1, m_OutputDim[2]};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

// Reusing the name keeps the choice made in Create, with or without continuation. The dims passed
// on are already padded, and padding them again changes nothing.
std::shared_ptr<LstmGateKernel> LstmGateKernel::ForStep(size_t timeStep) const
{
    auto kernel =
        std::make_shared<LstmGateKernel>(m_Context, GetName(), m_InputDim, m_OutputDim[2], timeStep, m_SkipActivations);
    // Nothing is uploaded here, so this kernel must have its own weights before ForStep is called.
    kernel->ShareWeightsOf(*this);
    return kernel;
}

Dims LstmGateKernel::GetInputDim(size_t slot) const
{
    const size_t batch = m_InputDim[0];
    const size_t steps = m_InputDim[1];
    switch (slot) {
    case kTransformedInput: return {batch, steps, m_OutputDim[2]};
    // One value for each step, four to a pixel: 10 steps are padded to 12.
    case kContinuation: return {batch, RoundUp<4>(steps)};
    case kInitialOutput: return {batch, 1, m_InputDim[2]};
    default: return m_InputDim;
    }
}

void LstmGateKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // The program takes an image in this place even without an initial output; the output sequence
    // then fills it, and the `present` flag tells the two cases apart.
    const OptionalImage initial(GetInputTensor(kInitialOutput), Input(kOutputSequence));
    ArgumentSetter arguments = SetArguments(kernel, Input(kOutputSequence));
    // This extra argument shifts those after it, so the tensor must be set exactly when Create was
    // told of a continuation and chose that program.
    if (GetInputTensor(kContinuation))
        arguments.Add(Input(kContinuation));
    arguments.Add(Input(kTransformedInput), Weight(0), Output(0), Short(m_TimeStep), Short(m_InputDim[1]),
                  Short(m_InputDim[0]), initial.image, initial.present, Short(m_SkipActivations));
}

} // namespace DnnRuntime
