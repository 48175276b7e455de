// An activation and a scaling factor, applied on their own where they could not be fused into their producer.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class ActivationImageKernel : public GPUNeuralNetworkKernel {
public:
    static std::shared_ptr<ActivationImageKernel> Create(const ContextPtr& context, const Dims& dims,
                                                         const DlSystem::ActivationFunction& activation);

    bool SupportsActivationFunctions() const final { return true; }
    bool SupportsOutputScaling() const final { return true; }

protected:
    ActivationImageKernel(const ContextPtr& context, const Dims& dims, const DlSystem::ActivationFunction& activation,
                          const SlotList& inOutSlots);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;
};

// The members of the family differ only in the rank that their slots accept.
template <typename Slot>
class ActivationImageKernelFor final : public ActivationImageKernel {
public:
    ActivationImageKernelFor(const ContextPtr& context, const Dims& dims,
                             const DlSystem::ActivationFunction& activation)
        : ActivationImageKernel(context, dims, activation, createSlots<Slot>())
    {}
};

using ActivationImage1DKernel = ActivationImageKernelFor<Activations1DSlot>;
using ActivationImage2DKernel = ActivationImageKernelFor<ActivationsNDSlot>;

} // namespace DnnRuntime
