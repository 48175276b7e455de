/*
 * Pads colour data in two independent ways. The kernel class copies one (H, W, C) element of a
 * float buffer into an activation image with rounded channels. The host function checks the shapes
 * first, then copies pixel by pixel into a larger tensor.
 */
#include "DnnRuntime/kernels/layout/ZeroPadRGBImageKernel.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

void RequirePositive(size_t size, const char* text)
{
    if (size == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, text);
}

// `gap` affects just the spacing of the message, not the check.
void RequireGrowth(size_t size, size_t padded, const char* axis, const char* gap = "")
{
    if (padded < size)
        Raise(ErrorCode::GpuLayerParamCombinationInvalid, "Padded ", axis, " can not be smaller than input ", axis, '.',
              gap, " Padded ", axis, ": ", padded, " Input ", axis, ": ", size);
}

// Accepts (C) and (H, W, C) shapes of equal rank. Growth in depth is checked once at the end, as
// both ranks have a last dimension; equal sizes pass.
void CheckPadding(const Dims& dims, const Dims& padded)
{
    if (dims.size() != padded.size())
        Raise(ErrorCode::GpuLayerParamInvalid, "Dimension size mismatch");
    if (dims.size() == 1) {
        RequirePositive(dims[0], "Depth must be greater than 0");
    } else if (dims.size() == 3) {
        RequirePositive(dims[1], "Width must be greater than 0");
        RequirePositive(dims[0], "Height must be greater than 0");
        RequirePositive(dims[2], "Depth must be greater than 0.");
        RequireGrowth(dims[1], padded[1], "width");
        RequireGrowth(dims[0], padded[0], "height", " ");
    } else {
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot zero-pad a tensor of rank ", dims.size());
    }
    RequireGrowth(dims.back(), padded.back(), "depth");
}

} // namespace

ZeroPadRGBImageKernel::ZeroPadRGBImageKernel(const ContextPtr& context, size_t batchIndex, const Dims& sourceDims,
                                             const Dims& outputDims)
    : GPUNeuralNetworkKernel(context, "zero_pad_rgb_image", createSlots<BufferSlot<float>>(),
                             createSlots<ActivationsNDSlot>()),
      m_BatchIndex(batchIndex), m_ElementDims(DlSystem::NativeDims(sourceDims, 3))
{
    // NativeDims reduces a batched source to its last three dimensions. Both ranks must be exactly
    // 3 here, because the argument setup indexes height, width and channels directly.
    if (m_ElementDims.size() != 3 || outputDims.size() != 3)
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot zero-pad ", DlSystem::DimString(sourceDims), " to an image of ",
              DlSystem::DimString(outputDims));
    m_InputDim = sourceDims;
    m_OutputDim = RoundUp4Back(outputDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void ZeroPadRGBImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    constexpr cl_int kKeepChannelOrder = 0;
    m_LocalKernelDim = DefaultLocalRange();
    // The offset selects the batch element: with elements of (4, 5, 3), element 1 starts at scalar
    // 60. Width is passed before height.
    SetArguments(kernel, ElementOffset(m_BatchIndex, DlSystem::DimSize(m_ElementDims)), Input(0), Int(m_ElementDims[1]),
                 Int(m_ElementDims[0]), Int(m_ElementDims[2]), Output(0), kKeepChannelOrder);
}

std::shared_ptr<CpuFloatTensor> ZeroPadImage(const std::shared_ptr<CpuFloatTensor>& input, const Dims& paddedDims)
{
    if (!input)
        Raise(ErrorCode::GpuBufferNotFound);
    const Dims& dims = input->getDimensions();
    CheckPadding(dims, paddedDims);
    // The caller then shares the input tensor, so a write through the result also changes the
    // input. A rank 1 tensor is copied even if its size stays the same.
    if (dims.size() == 3 && dims == paddedDims)
        return input;

    // The loop below writes source values only, so the zeros of the padding have to be in the new
    // tensor from its creation.
    auto padded = std::make_shared<CpuFloatTensor>(paddedDims);
    const size_t width = DlSystem::IndexBackward(dims, 1, 1);
    const size_t paddedWidth = DlSystem::IndexBackward(paddedDims, 1, 1);
    // Padding goes behind the data, so (y, x) stays the same and only the pitches differ. From (2,
    // 2, 3) to (2, 4, 4), pixel (1, 0) moves from (1 * 2 + 0) * 3 = 6 to (1 * 4 + 0) * 4 = 16. For
    // rank 1, height and width are 1 and there is a single copy.
    for (size_t y = 0; y < DlSystem::IndexBackward(dims, 2, 1); ++y)
        for (size_t x = 0; x < width; ++x)
            std::copy_n(input->data() + (y * width + x) * dims.back(), dims.back(),
                        padded->data() + (y * paddedWidth + x) * paddedDims.back());
    return padded;
}

} // namespace DnnRuntime
