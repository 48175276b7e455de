/*
 * Picks and sets up the kernel that brings one frame of the host's buffer into an image. The
 * factory compares the two color spaces: equal ones lead to a zero-padding copy, ARGB32, RGBA and
 * NV21 to a conversion. The shared base constructor checks the frame's size and stores the padded
 * output, from which the derived classes read Height() and Width(). NV21 kernels also handle
 * batches, each reading its own frame at an offset into one input buffer.
 */
#include "DnnRuntime/kernels/layout/ColorSpaceConversionKernels.h"

#include "DnnRuntime/kernels/layout/ZeroPadImageKernel.h"

namespace DnnRuntime {

using DlSystem::DimString;
using DlSystem::IndexBackward;

KernelPtr ColorSpaceConversionKernelFactory::Create(const Dims& inDims, const Dims& outDims, ColorSpace in,
                                                    ColorSpace out, size_t batchIndex) const
{
    // This comes before the comparison of the two spaces, so even RGBA to RGBA is refused.
    if (out != ColorSpace::Rgb && out != ColorSpace::Bgr && out != ColorSpace::Blob1d && out != ColorSpace::Blob2d)
        Raise(ErrorCode::GpuLayerParamInvalid,
              "Colorspace conversion kernel supports output colorspace are rgb, bgr, 1d and 2d.");
    // The only path that uses m_Type, because the conversion kernels have a float input slot.
    if (in == out)
        return CreateZeroPadImageKernel(m_Context, batchIndex, m_Type, inDims, outDims);

    // Drops leading batch dimensions, as the conversion kernels insist on rank 3: (1, 480, 640, 3)
    // becomes (480, 640, 3).
    const Dims image = DlSystem::NativeDims(outDims, 3);
    const bool bgr = out == ColorSpace::Bgr;
    if (in == ColorSpace::Argb32)
        return std::make_shared<ArgbToRgbOrBgrConversionKernel>(m_Context, batchIndex, inDims, image, bgr);
    if (in == ColorSpace::Rgba)
        return std::make_shared<RgbaToRgbOrBgrConversionKernel>(m_Context, batchIndex, inDims, image, bgr);
    if (in != ColorSpace::Nv21)
        Raise(ErrorCode::GpuLayerParamInvalid, "Supported conversions are ARGB32->BGR, RGBA->BGR, or NV21->BGR.");

    // A chroma pair spans two columns, so an odd width cannot be converted. A width of 640 takes
    // the kernel that does four columns at a time; 642 leaves a remainder of 2 and takes the
    // two-column one.
    const size_t width = IndexBackward(inDims, 1, 0);
    if (width % 2 != 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "For NV21, input width should be in multiples of 2");
    if (width % 4 == 0)
        return std::make_shared<Nv21ToRgbOrBgrConversionKernel>(m_Context, batchIndex, inDims, image, bgr);
    return std::make_shared<Nv21ToRgbOrBgrConversionWidthMultipleOf2Kernel>(m_Context, batchIndex, inDims, image, bgr);
}

KernelList ColorSpaceConversionKernelFactory::CreateVec(const Dims& inDims, const Dims& outDims, ColorSpace in,
                                                        ColorSpace out, size_t count) const
{
    KernelList kernels;
    // Each kernel gets the same dimensions and differs only in its batch index. For ARGB32 and
    // RGBA a count above 1 raises at index 1, since their constructor accepts only frame 0.
    for (size_t index = 0; index < count; ++index)
        kernels.push_back(Create(inDims, outDims, in, out, index));
    return kernels;
}

ColorSpaceConversionKernel::ColorSpaceConversionKernel(const ContextPtr& context, const std::string& name,
                                                       const Dims& inDims, const Dims& outDims, bool outputBgr)
    : GPUNeuralNetworkKernel(context, name, createSlots<BufferSlot<float>>(), createSlots<ActivationsNDSlot>()),
      m_OutputBgr(outputBgr)
{
    // Height and width are counted from the back, so the input may have batch dimensions in front.
    // The channel count is not compared, because a conversion may change it.
    if (outDims.size() != 3 || inDims.size() < 3 || IndexBackward(inDims, 2, 0) != outDims[0] ||
        IndexBackward(inDims, 1, 0) != outDims[1])
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot convert the colors of ", DimString(inDims), " to ",
              DimString(outDims));
    m_InputDim = inDims;
    m_OutputDim = RoundUp4Back(outDims);
}

template <bool AlphaFirst>
AlphaToRgbOrBgrConversionKernel<AlphaFirst>::AlphaToRgbOrBgrConversionKernel(const ContextPtr& context,
                                                                             size_t batchIndex, const Dims& inDims,
                                                                             const Dims& outDims, bool outputBgr)
    : ColorSpaceConversionKernel(context, AlphaFirst ? "argb_to_rgb_or_bgr_conv" : "rgba_to_rgb_or_brg_conv", inDims,
                                 outDims, outputBgr)
{
    if (batchIndex != 0 || inDims.back() != 4)
        Raise(ErrorCode::GpuLayerParamInvalid, "ARGB32 and RGBA inputs must be one frame of four channels");
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

template <bool AlphaFirst>
void AlphaToRgbOrBgrConversionKernel<AlphaFirst>::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Int(Width()), Int(Height()), Output(0), Short(m_OutputBgr));
}

template <size_t Columns>
Nv21ConversionKernel<Columns>::Nv21ConversionKernel(const ContextPtr& context, size_t batchIndex, const Dims& inDims,
                                                    const Dims& outDims, bool outputBgr)
    : ColorSpaceConversionKernel(context,
                                 Columns == 4 ? "nv21_to_rgb_or_bgr_conv" : "nv21_to_rgb_or_bgr_conv_width_multiple_2",
                                 inDims, outDims, outputBgr),
      m_BatchIndex(batchIndex)
{
    if (Height() < 2)
        Raise(ErrorCode::GpuLayerParamInvalid, "For NV21, input height should be at least 2");
    // Each work item covers `Columns` columns and two rows: a 480 x 640 frame with four columns
    // gives 160 by 240 items. A height of 1 would give an empty range, hence the check above.
    m_GlobalKernelDim = {PackedChannels(m_OutputDim[2]), Width() / Columns, Height() / 2};
}

template <size_t Columns>
std::shared_ptr<IGPUTensor> Nv21ConversionKernel<Columns>::CreateInputTensor(size_t)
{
    // Allocates all frames at once. For (2, 480, 640, 3) a frame takes 307200 + 153600 = 460800
    // floats, and the buffer 921600, whatever the channel count in the dimensions says.
    const size_t count = DlSystem::BatchSize(m_InputDim, 3) * FrameSize();
    auto frames = std::make_shared<GPUBufferTensorImpl<float>>(m_Context, m_InputDim, count,
                                                               getAllocFlags(HostAccessType::Write));
    SetInputTensor(frames, 0);
    return frames;
}

template <size_t Columns>
void Nv21ConversionKernel<Columns>::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // The offset must use the same frame size as CreateInputTensor, or later frames would be read
    // from the wrong place.
    SetArguments(kernel, ElementOffset(m_BatchIndex, FrameSize()), Input(0), Int(Width()), Int(Height()), Output(0),
                 Short(m_OutputBgr));
}

// The template members are defined in this source file, so other sources can link only to the
// variants instantiated here. A new one needs its own line.
template class AlphaToRgbOrBgrConversionKernel<true>;
template class AlphaToRgbOrBgrConversionKernel<false>;
template class Nv21ConversionKernel<4>;
template class Nv21ConversionKernel<2>;

} // namespace DnnRuntime
