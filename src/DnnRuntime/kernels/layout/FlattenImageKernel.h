// Activation images into FEATURE vectors, position after position, each with its padding channels.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// The whole image.
class FlattenImageKernel final : public GPUNeuralNetworkKernel {
public:
    FlattenImageKernel(const ContextPtr& context, const Dims& dims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// One batch element of an image that holds them all: an entry of the first dimension or, if `batchRank` is 2, of the
// first two.
class FlattenImageBatchKernel final : public GPUNeuralNetworkKernel {
public:
    FlattenImageBatchKernel(const ContextPtr& context, const Dims& dims, size_t batchIndex, size_t batchRank = 1);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_BatchIndex;
};

} // namespace DnnRuntime
