// Writes one value into every element of an image, padding channels included. It has no input.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class ConstantFillImageKernel final : public GPUNeuralNetworkKernel {
public:
    // For an activation image, unless `outputSlots` names another kind, such as {ImageOf(CL_SIGNED_INT32)}.
    ConstantFillImageKernel(const ContextPtr& context, const Dims& dims, float value,
                            SlotList outputSlots = createSlots<ActivationsNDSlot>());

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    float m_Value;
};

} // namespace DnnRuntime
