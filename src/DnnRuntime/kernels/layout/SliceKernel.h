// Copies the part of an activation image that starts at an offset along one axis.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// Along the channels of unfolded images, at any offset.
class SliceNonMultipleOf4ChannelsKernel final : public GPUNeuralNetworkKernel {
public:
    SliceNonMultipleOf4ChannelsKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                                      size_t offset);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_Offset;
};

class SliceKernelFactory {
public:
    explicit SliceKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    // Whether Create has a kernel. It has none for the channels of a folded image at an offset inside a pixel.
    bool Supports(const Dims& inputDims, size_t axis, size_t offset) const;

    // The dimensions and the axis are those of one batch element.
    KernelPtr Create(const Dims& inputDims, const Dims& outputDims, size_t axis, size_t offset) const;

private:
    bool IsLarge(const Dims& dims) const;

    ContextPtr m_Context;
};

// The offsets of a crop that starts at `offset` along one axis.
Dims SliceOffsets(size_t rank, size_t axis, size_t offset);

} // namespace DnnRuntime
