// Copies an activation image into one of other dimensions with the same order of elements. It moves whole pixels, so
// the channel counts must be equal or both multiples of four.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class ReshapeKernel final : public GPUNeuralNetworkKernel {
public:
    ReshapeKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_InputChannels;
    size_t m_OutputChannels;
};

} // namespace DnnRuntime
