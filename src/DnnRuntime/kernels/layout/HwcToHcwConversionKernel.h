// Rewrites an image of (height, width, channels) in HCW order, for the convolutions that read it so.
//
// In that order an image row holds one slice of four channels after another. Each slice is `padding` columns of zeros
// and then the `width` columns of the input.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class HwcToHcwConversionKernel final : public GPUNeuralNetworkKernel {
public:
    HwcToHcwConversionKernel(const ContextPtr& context, const Dims& dims, int padding);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
