// The first kernels of an input: from the host's buffer to an image, converting camera formats to RGB or BGR.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerCodes.h"

namespace DnnRuntime {

class ColorSpaceConversionKernelFactory {
public:
    using ColorSpace = DlSystem::InputParams::ColorSpace;

    // `type` is that of the host's buffer when nothing is converted; the conversions read floats.
    ColorSpaceConversionKernelFactory(ContextPtr context, cl_channel_type type)
        : m_Context(std::move(context)), m_Type(type)
    {}

    // `inDims` are those of the host's whole buffer, `outDims` those of one image.
    KernelPtr Create(const Dims& inDims, const Dims& outDims, ColorSpace in, ColorSpace out, size_t batchIndex) const;
    KernelList CreateVec(const Dims& inDims, const Dims& outDims, ColorSpace in, ColorSpace out, size_t count) const;

private:
    ContextPtr m_Context;
    cl_channel_type m_Type;
};

// Reads a float for each byte of the frame, and writes three channels followed by zeros.
class ColorSpaceConversionKernel : public GPUNeuralNetworkKernel {
protected:
    ColorSpaceConversionKernel(const ContextPtr& context, const std::string& name, const Dims& inDims,
                               const Dims& outDims, bool outputBgr);

    size_t Height() const { return m_OutputDim[0]; }
    size_t Width() const { return m_OutputDim[1]; }

    bool m_OutputBgr;
};

// Four channels a pixel. The programs have no batch offset, so they take one frame only.
template <bool AlphaFirst>
class AlphaToRgbOrBgrConversionKernel final : public ColorSpaceConversionKernel {
public:
    AlphaToRgbOrBgrConversionKernel(const ContextPtr& context, size_t batchIndex, const Dims& inDims,
                                    const Dims& outDims, bool outputBgr);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// A plane of luma, then rows of V and U pairs, one pair for each 2 x 2 pixels. A work item converts two rows of
// `Columns` pixels.
template <size_t Columns>
class Nv21ConversionKernel final : public ColorSpaceConversionKernel {
public:
    Nv21ConversionKernel(const ContextPtr& context, size_t batchIndex, const Dims& inDims, const Dims& outDims,
                         bool outputBgr);

    // With room for the chroma, which the dimensions leave out.
    std::shared_ptr<IGPUTensor> CreateInputTensor(size_t slot) override;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    size_t FrameSize() const { return Height() * Width() + Height() * Width() / 2; }

    size_t m_BatchIndex;
};

using ArgbToRgbOrBgrConversionKernel = AlphaToRgbOrBgrConversionKernel<true>;
using RgbaToRgbOrBgrConversionKernel = AlphaToRgbOrBgrConversionKernel<false>;
using Nv21ToRgbOrBgrConversionKernel = Nv21ConversionKernel<4>;
using Nv21ToRgbOrBgrConversionWidthMultipleOf2Kernel = Nv21ConversionKernel<2>;

} // namespace DnnRuntime
