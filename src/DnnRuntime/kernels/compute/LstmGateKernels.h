// The two matrix products that make an LSTM's gates: of the input, once for all steps, and of the previous output.
#pragma once

#include "DnnRuntime/kernels/compute/LstmKernel.h"

namespace DnnRuntime {

// (B, T, I) times weights (I, 4U), plus the bias if there is one. The input's padding must be zero.
class LstmXTransformKernel final : public LstmWeightKernel {
public:
    static std::shared_ptr<LstmXTransformKernel> Create(const ContextPtr& context, const Dims& dims,
                                                        const WeightsPtr& weights, const WeightsPtr& bias);

    LstmXTransformKernel(const ContextPtr& context, const Dims& dims, size_t gateWidth);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// One step's gates: its row of the input transform plus the previous output times weights (O, 4U).
class LstmGateKernel final : public LstmWeightKernel {
public:
    enum InputSlot : size_t {
        kOutputSequence,
        kTransformedInput,
        kContinuation,
        kInitialOutput
    }; // the last two are optional

    // `dims` are those of the output sequence. With `skipActivations` the gates are left for normalisation.
    static std::shared_ptr<LstmGateKernel> Create(const ContextPtr& context, const Dims& dims,
                                                  const WeightsPtr& weights, size_t timeStep, bool continuation,
                                                  bool skipActivations);
    static Dims CalcOutputDim(const Dims& dims, size_t gateWidth) { return {dims.at(0), 1, RoundUp<4>(gateWidth)}; }

    LstmGateKernel(const ContextPtr& context, const std::string& name, const Dims& dims, size_t gateWidth,
                   size_t timeStep, bool skipActivations);

    // The same kernel, over the same weight tensor, for another step.
    std::shared_ptr<LstmGateKernel> ForStep(size_t timeStep) const;

    Dims GetInputDim(size_t slot) const override;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_TimeStep;
    bool m_SkipActivations;
};

} // namespace DnnRuntime
