// Kernels that grow a tensor: a float buffer by a constant, an image by mirroring its borders.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// For ranks 1 to 3. `leadingPads` has an entry for each dimension, and the output's dimensions imply the trailing ones.
KernelPtr CreateConstantPadKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                                  const Dims& leadingPads, float value);

class ConstantPadBufferKernel final : public GPUNeuralNetworkKernel {
public:
    // Axis 0 is the last dimension.
    ConstantPadBufferKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims, size_t padAxis2,
                            size_t padAxis1, size_t padAxis0, float value);

private:
    // The leading pad and the input's extent.
    using Axis = std::tuple<cl_short, cl_short>;

    void SetupKernelArguments(cl::Kernel& kernel) override;

    float m_Value;
    std::tuple<Axis, Axis, Axis> m_Axes;
};

// Pads both sides of an image of (height, width, channels). The edge itself is not repeated.
class ReflectPaddingKernel final : public GPUNeuralNetworkKernel {
public:
    ReflectPaddingKernel(const ContextPtr& context, const Dims& dims, int paddingX, int paddingY);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    cl_short m_PaddingX;
    cl_short m_PaddingY;
};

} // namespace DnnRuntime
