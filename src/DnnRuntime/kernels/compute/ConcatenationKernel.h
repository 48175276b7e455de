// Copies one image into a block of a larger one. A concatenation is one such kernel for each input.
//
// An input's padding channels are copied with it, so the inputs along the channels must be copied in order.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class ConcatenationKernel : public GPUNeuralNetworkKernel {
public:
    // The dimensions are those of one batch element; the input starts at `offset` along their axis `axis`.
    static KernelPtr Create(const ContextPtr& context, size_t axis, const Dims& inputDims, const Dims& outputDims,
                            cl_channel_type type, int offset);

protected:
    // `offsetZ` counts units of `channelsPerOffset` channels.
    ConcatenationKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims,
                        const Dims& outputDims, int offsetY, int offsetX, int offsetZ, size_t channelsPerOffset);

    std::tuple<cl_int, cl_int, cl_int> m_Offsets; // y, x, z
};

// Moves whole pixels; `offsetZ` counts groups of four channels.
class ConcatenationImageKernel final : public ConcatenationKernel {
public:
    ConcatenationImageKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims, int offsetY,
                             int offsetX, int offsetZ)
        : ConcatenationKernel(context, "concatenation", inputDims, outputDims, offsetY, offsetX, offsetZ,
                              kChannelsPerPixel)
    {}

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// Writes single channels through the buffer behind the output, so it can start inside a pixel.
class ConcatenationBufferKernel final : public ConcatenationKernel {
public:
    static std::string GetKernelName(cl_channel_type outputType);

    ConcatenationBufferKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims,
                              const Dims& outputDims, int offsetY, int offsetX, int offsetZ)
        : ConcatenationKernel(context, name, inputDims, outputDims, offsetY, offsetX, offsetZ, 1)
    {}

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
