// Layer normalisation of an LSTM's gates: each gate's U values are standardised, scaled, shifted and then activated.
// `dims` are (B, T, U) throughout.
#pragma once

#include "DnnRuntime/kernels/compute/LstmKernel.h"

namespace DnnRuntime {

// All of it in one kernel, with one work item for each gate.
class LstmNormalizationKernel final : public LstmWeightKernel {
public:
    static std::shared_ptr<LstmNormalizationKernel> Create(const ContextPtr& context, const Dims& dims,
                                                           const WeightsPtr& weights, const WeightsPtr& bias,
                                                           float epsilon);

    LstmNormalizationKernel(const ContextPtr& context, const Dims& dims, float epsilon);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    float m_Epsilon;
};

// The statistics: for each gate of each batch element, the mean and the reciprocal of the deviation.
class LstmNormalizationKernelOptimizedPhase1 final : public GPUNeuralNetworkKernel {
public:
    static std::shared_ptr<LstmNormalizationKernelOptimizedPhase1> Create(const ContextPtr& context, const Dims& dims,
                                                                          float epsilon);

    LstmNormalizationKernelOptimizedPhase1(const ContextPtr& context, const Dims& dims, float epsilon);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    float m_Epsilon;
};

// Applies the statistics, which are input 1.
class LstmNormalizationKernelOptimizedPhase2 final : public LstmWeightKernel {
public:
    static std::shared_ptr<LstmNormalizationKernelOptimizedPhase2>
    Create(const ContextPtr& context, const Dims& dims, const WeightsPtr& weights, const WeightsPtr& bias);

    LstmNormalizationKernelOptimizedPhase2(const ContextPtr& context, const Dims& dims);

    Dims GetInputDim(size_t slot) const override;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
