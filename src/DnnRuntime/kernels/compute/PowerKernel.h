// (shift + scale * x) ^ power, for every element of an image.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerParms.h"

namespace DnnRuntime {

class PowerKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& dims, const DlSystem::PowerParms& parms);

    PowerKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                const DlSystem::PowerParms& parms);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    DlSystem::PowerParms m_Parms;
};

} // namespace DnnRuntime
