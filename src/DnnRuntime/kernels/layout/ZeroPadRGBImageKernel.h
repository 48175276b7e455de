// Zero padding of colour data: into an activation image on the GPU, and into a larger tensor on the host.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class CpuFloatTensor;

// Copies one (H, W, C) element of a float buffer.
class ZeroPadRGBImageKernel final : public GPUNeuralNetworkKernel {
public:
    ZeroPadRGBImageKernel(const ContextPtr& context, size_t batchIndex, const Dims& sourceDims, const Dims& outputDims);

private:
    bool WritesZeroPadding() const override { return true; }
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_BatchIndex;
    Dims m_ElementDims;
};

// Grows each dimension of a tensor of rank 1 or 3 at its end. One of rank 3 that need not grow is returned itself.
std::shared_ptr<CpuFloatTensor> ZeroPadImage(const std::shared_ptr<CpuFloatTensor>& input, const Dims& paddedDims);

} // namespace DnnRuntime
