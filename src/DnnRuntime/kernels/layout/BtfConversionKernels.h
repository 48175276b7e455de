// Into and out of BTF_IMAGE: one image whose rows are batch elements and whose positions are time steps.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// (batch, time steps, features) of (F), (B, F) or (B, T, F).
std::tuple<size_t, size_t, size_t> extract_btf_dims(const Dims& dims);

// Both directions between a packed buffer and the image.
class BtfBufferKernel : public GPUNeuralNetworkKernel {
protected:
    BtfBufferKernel(const ContextPtr& context, const std::string& name, SlotList inputs, SlotList outputs,
                    const Dims& dims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    cl_short m_Features;
    cl_short m_TimeSteps;
};

class BufferToBtfKernel final : public BtfBufferKernel {
public:
    // Floats are stored in the network's storage type.
    static KernelPtr Create(const ContextPtr& context, const Dims& dims, cl_channel_type type);

    BufferToBtfKernel(const ContextPtr& context, const std::string& name, cl_channel_type type, const Dims& dims);

private:
    bool WritesZeroPadding() const override { return true; }
};

class BtfToBufferKernel final : public BtfBufferKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& dims, cl_channel_type inputType,
                            cl_channel_type outputType);

    BtfToBufferKernel(const ContextPtr& context, const std::string& name, cl_channel_type inputType,
                      cl_channel_type outputType, const Dims& dims);
};

// A matrix (B, F) is a column of B positions in BTF_IMAGE and a row of them in NHWC_IMAGE.
class Btf2DImageKernel : public GPUNeuralNetworkKernel {
protected:
    Btf2DImageKernel(const ContextPtr& context, const std::string& name, const Dims& dims, cl_channel_type type);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    cl_short m_PackedDepth;
};

struct Btf2DToNhwcImageKernel final : Btf2DImageKernel {
    Btf2DToNhwcImageKernel(const ContextPtr& context, const Dims& dims, cl_channel_type type)
        : Btf2DImageKernel(context, "btf_2d_to_nhwc_image", dims, type)
    {}
};

struct NhwcImageToBtf2DKernel final : Btf2DImageKernel {
    NhwcImageToBtf2DKernel(const ContextPtr& context, const Dims& dims, cl_channel_type type)
        : Btf2DImageKernel(context, "nhwc_image_to_btf_2d", dims, type)
    {}
};

// One FEATURE vector to or from its row of such a matrix. The dimensions are the padded ones.
class Btf2DRowKernel : public GPUNeuralNetworkKernel {
protected:
    Btf2DRowKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims, const Dims& outputDims,
                   size_t batchIndex, cl_channel_type type);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    size_t m_BatchIndex;
};

struct ConcatFeatureToBtf2DKernel final : Btf2DRowKernel {
    ConcatFeatureToBtf2DKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                               size_t batchIndex, cl_channel_type type)
        : Btf2DRowKernel(context, "concat_feature_to_btf_2d", inputDims, outputDims, batchIndex, type)
    {}
};

struct SplitBtf2DToFeatureKernel final : Btf2DRowKernel {
    SplitBtf2DToFeatureKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                              size_t batchIndex, cl_channel_type type)
        : Btf2DRowKernel(context, "split_btf_2d_to_feature", inputDims, outputDims, batchIndex, type)
    {}
};

} // namespace DnnRuntime
