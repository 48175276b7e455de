// One batch element from its image into its place in a packed buffer, without the padding channels.
//
// Each kernel is bound to the whole buffer, of dimensions `realDims`; `paddedDims` are those of the image.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

KernelPtr CreateImageToBufferKernel(const ContextPtr& context, const Dims& paddedDims, const Dims& realDims,
                                    size_t batchIndex, cl_channel_type imageType, cl_channel_type bufferType);

inline KernelPtr CreateImageToBufferKernel(const ContextPtr& context, const Dims& paddedDims, const Dims& realDims,
                                           size_t batchIndex, cl_channel_type type)
{
    return CreateImageToBufferKernel(context, paddedDims, realDims, batchIndex, type, type);
}

class ImageToBufferKernel : public GPUNeuralNetworkKernel {
public:
    ImageToBufferKernel(const ContextPtr& context, const std::string& name, const Dims& paddedDims,
                        const Dims& elementDims, size_t batchIndex, const Dims& realDims, cl_channel_type imageType,
                        cl_channel_type bufferType);

protected:
    cl_int Offset() const { return ElementOffset(m_BatchIndex, DlSystem::DimSize(m_ElementDims)); }
    size_t Channels() const { return DlSystem::IndexBackward(m_ElementDims, 0, 0); }

private:
    Dims m_ElementDims;
    size_t m_BatchIndex;
};

class Image2DToBufferKernel final : public ImageToBufferKernel {
public:
    using ImageToBufferKernel::ImageToBufferKernel;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

class Image1DToBufferKernel final : public ImageToBufferKernel {
public:
    using ImageToBufferKernel::ImageToBufferKernel;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// Would also permute the axes, into a float buffer. It has no program, so it fails when it is built.
class ReorderImage2DToBufferKernel final : public GPUNeuralNetworkKernel {
public:
    ReorderImage2DToBufferKernel(const ContextPtr& context, const Dims& paddedDims, const Dims& realDims,
                                 const std::vector<uint32_t>& order, size_t batchIndex, const Dims& outerDims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_Channels;
    Dims m_Strides; // in the destination, by source axis
    Dims m_PermutedDims;
    size_t m_BatchIndex;
};

} // namespace DnnRuntime
