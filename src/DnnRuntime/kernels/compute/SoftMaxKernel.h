// Soft-max over the channels of each position of an image, folded or not.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class SoftMaxKernel final : public GPUNeuralNetworkKernel {
public:
    // `dims` are not padded: channels beyond them take no part.
    static KernelPtr Create(const ContextPtr& context, const Dims& dims,
                            const DlSystem::ActivationFunction& activation);

    SoftMaxKernel(const ContextPtr& context, const Dims& dims);

    bool SupportsActivationFunctions() const override { return true; }
    bool SupportsOutputScaling() const override { return true; }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_Channels;
};

} // namespace DnnRuntime
