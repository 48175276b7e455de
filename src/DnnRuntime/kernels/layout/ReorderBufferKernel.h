// Reorders the axes of a float buffer of rank 3. No program is registered under its name, so it cannot be built;
// PermuteBuffer3DKernel does the same work.
#pragma once

#include "DnnRuntime/kernels/layout/PermuteKernel.h"

namespace DnnRuntime {

class ReorderBufferKernel final : public GPUNeuralNetworkKernel {
public:
    ReorderBufferKernel(const ContextPtr& context, const Dims& outputDims, const AxisOrder& order);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    Dims m_InputStrides; // of each output axis
};

} // namespace DnnRuntime
