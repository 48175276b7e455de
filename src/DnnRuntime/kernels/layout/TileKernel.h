// Repeats one batch element along each of its axes, writing through the buffer behind the output image.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class TileKernel final : public GPUNeuralNetworkKernel {
public:
    // Whether an element of these natural dimensions is one unfolded image that the 16-bit arguments can address.
    static bool CanWrite(const GPUContext& context, const Dims& outputDims);

    // `inputDims` are those of the input's storage, of which `channels` are real. The outermost multiple comes first.
    static KernelPtr Create(const ContextPtr& context, const Dims& inputDims, size_t channels,
                            const std::vector<int>& multiples, const Dims& outputDims, GpuTensorType inputMemoryType);

    TileKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims, size_t channels,
               const Dims& outputDims, cl_short multipleY, cl_short multipleX, cl_short multipleZ,
               GpuTensorType inputMemoryType);

private:
    bool WritesZeroPadding() const override { return true; }
    void SetupKernelArguments(cl::Kernel& kernel) override;

    cl_short m_MultipleY;
    cl_short m_MultipleX;
    cl_short m_MultipleZ;
    size_t m_Channels;
};

} // namespace DnnRuntime
