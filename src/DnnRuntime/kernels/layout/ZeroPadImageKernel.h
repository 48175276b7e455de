// One batch element of a packed buffer into an image, with zeros in the padding channels.
//
// Each kernel is bound to the whole buffer. The forms with one type store floats in the network's storage type.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// The 1D kernel for a source of rank 1, else the general one. `paddedDims` are those of one element.
KernelPtr CreateZeroPadImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type inputType,
                                   cl_channel_type outputType, const Dims& sourceDims, const Dims& paddedDims);
KernelPtr CreateZeroPadImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type type,
                                   const Dims& sourceDims, const Dims& paddedDims);

class ZeroPadImageKernel final : public GPUNeuralNetworkKernel {
public:
    ZeroPadImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type inputType,
                       cl_channel_type outputType, const Dims& sourceDims, const Dims& paddedDims);

    static std::string GetKernelName(cl_channel_type inputType);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    bool WritesZeroPadding() const override { return true; }

    size_t m_BatchIndex;
    Dims m_ElementDims;
};

// An element is one vector along the source's last dimension.
class ZeroPad1DImageKernel final : public GPUNeuralNetworkKernel {
public:
    ZeroPad1DImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type inputType,
                         cl_channel_type outputType, const Dims& sourceDims);

    static std::string GetKernelName(cl_channel_type inputType);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    bool WritesZeroPadding() const override { return true; }

    size_t m_BatchIndex;
    size_t m_Length;
};

// An element is all that follows the source's first dimension, as one vector. Fills the whole image.
class ZeroPadFlatImageKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, size_t batchIndex, const Dims& dims, cl_channel_type type);

    ZeroPadFlatImageKernel(const ContextPtr& context, const std::string& name, size_t batchIndex, const Dims& dims,
                           cl_channel_type type);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    bool WritesZeroPadding() const override { return true; }

    size_t m_BatchIndex;
    size_t m_FlatSize;
};

} // namespace DnnRuntime
