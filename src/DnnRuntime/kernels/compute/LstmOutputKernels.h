// The end of an LSTM step: the new cell state and output from the gates, and the output's projection.
#pragma once

#include "DnnRuntime/kernels/compute/LstmKernel.h"

namespace DnnRuntime {

// The cell state is a float buffer that each step reads and overwrites. Step 0 ignores what it holds.
class LstmOutputKernel final : public GPUNeuralNetworkKernel {
public:
    // The last two of each are optional.
    enum InputSlot : size_t { kGates, kCellState, kContinuation, kInitialCellState };
    enum OutputSlot : size_t { kSequence, kFinalCellState, kFinalOutput };

    // `dims` are (B, T, U). A clip of 0 means none.
    static std::shared_ptr<LstmOutputKernel> Create(const ContextPtr& context, const Dims& dims, size_t timeStep,
                                                    float cellClip, bool continuation);

    LstmOutputKernel(const ContextPtr& context, const std::string& name, const Dims& dims, size_t timeStep,
                     float cellClip);

    Dims GetInputDim(size_t slot) const override;
    Dims GetOutputDim(size_t slot) const override { return slot == kSequence ? m_OutputDim : StateDim(); }
    std::shared_ptr<IGPUTensor> CreateStateOutputTensor() const;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    Dims StateDim() const { return {m_OutputDim[0], 1, m_OutputDim[2]}; }

    size_t m_TimeStep;
    float m_CellClip;
};

// One step of (B, T, U) times weights (U, O), plus the bias. Output 1, the final output, is optional.
class LstmProjectionKernel final : public LstmWeightKernel {
public:
    static std::shared_ptr<LstmProjectionKernel> Create(const ContextPtr& context, const Dims& dims,
                                                        const WeightsPtr& weights, const WeightsPtr& bias,
                                                        size_t timeStep, float projectionClip);
    static Dims CalcOutputDim(const Dims& dims, size_t outWidth)
    {
        return {dims.at(0), dims.at(1), RoundUp<4>(outWidth)};
    }

    LstmProjectionKernel(const ContextPtr& context, const Dims& dims, size_t outWidth, size_t timeStep,
                         float projectionClip);

    // The same kernel, over the same weight tensors, for another step.
    std::shared_ptr<LstmProjectionKernel> ForStep(size_t timeStep) const;

    Dims GetOutputDim(size_t slot) const override
    {
        return slot == 0 ? m_OutputDim : Dims{m_OutputDim[0], 1, m_OutputDim[2]};
    }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_TimeStep;
    float m_ProjectionClip;
};

} // namespace DnnRuntime
