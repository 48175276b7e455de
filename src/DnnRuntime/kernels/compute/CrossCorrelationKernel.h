// Slides one image (input 1, the filter) over another and writes a score for each placement.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// Both inputs are (H, W, C), unfolded and with zeros in their padding channels. The output has a single channel.
class CrossCorrelationKernel final : public GPUNeuralNetworkKernel {
public:
    CrossCorrelationKernel(const ContextPtr& context, const Dims& inputDims, const Dims& filterDims,
                           const Dims& outputDims);

    Dims GetInputDim(size_t slot) const override { return slot == 1 ? m_FilterDim : m_InputDim; }

private:
    bool WritesZeroPadding() const override { return true; }
    void SetupKernelArguments(cl::Kernel& kernel) override;

    Dims m_FilterDim;
};

} // namespace DnnRuntime
