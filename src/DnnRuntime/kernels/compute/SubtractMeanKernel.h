// Subtracts a constant image from an unfolded one.
#pragma once

#include "DnnRuntime/kernels/WeightKernel.h"
#include "core/Span.h"

namespace DnnRuntime {

class SubtractMeanKernel final : public WeightKernel {
public:
    // `dims` are (H, W, C); a mean of lower rank is repeated. Without `createWeights` the caller attaches the mean
    // image of another kernel.
    static std::shared_ptr<SubtractMeanKernel> Create(const ContextPtr& context, const Dims& dims,
                                                      const DlSystem::SpanPtr& mean, bool createWeights);

    SubtractMeanKernel(const ContextPtr& context, const std::string& name, const Dims& dims);

    Dims GetWeightDim(size_t) const override { return m_InputDim; }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
