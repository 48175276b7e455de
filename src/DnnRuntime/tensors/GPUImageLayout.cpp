/*
 * Works out how many pixels an image needs for a tensor and how the channel groups of each
 * position are folded into it. The entry points take the limits directly or read them from a
 * context, then choose by rank between the vector path and the path for two or three dimensions.
 * Both paths validate first and share Fold(), which does the arithmetic and raises nothing itself.
 * No state is kept, so equal limits and dimensions give equal layouts.
 */
#include "DnnRuntime/tensors/GPUImageLayout.h"

#include "DnnRuntime/platform/GPUContext.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Raise;

namespace {

constexpr ErrorCode kInvalid = ErrorCode::GpuTensorDimsInvalid;

// Halves the groups per row until the image is no wider than `maxWidth`, or would become higher than `maxHeight`.
GPUImageLayout Fold(size_t height, size_t width, size_t channels, size_t maxWidth, size_t maxHeight)
{
    const size_t groups = channels / kChannelsPerPixel;
    size_t perRow = groups;
    size_t rows = 1;
    // With width 100, 16 groups and a limit of 1000, the 1600 pixels fold once into 8 groups per
    // row and 2 rows, 800 pixels wide. Once perRow is 1 it stays there, so for a tensor wider than
    // the limit only the height test ends the loop.
    while (perRow * width > maxWidth && 2 * rows * height <= maxHeight) {
        rows *= 2;
        // Rounding up keeps perRow * rows at or above groups, so every group has a place.
        perRow = (perRow + 1) / 2;
    }

    GPUImageLayout layout;
    layout.height = height * rows;
    layout.width = width * perRow;
    layout.packedChannelsWidth = perRow;
    layout.packedChannelsHeight = rows;
    layout.numPackedChannels = groups;
    // Five groups at 3 per row in 2 rows leave 2 for the last row. At 2 per row in 4 rows they
    // leave 0, and min() keeps the unsigned subtraction from wrapping.
    layout.packedChannelsWidthLastRow = groups - std::min(groups, perRow * (rows - 1));
    return layout;
}

} // namespace

GPUImageLayout CalculateImageDims2D(const ImageLimits& limits, const Dims& dims)
{
    if (dims.size() > 3)
        Raise(kInvalid, "2D Image layout cannot accomodate more than 3 dimensions");
    if (dims.size() < 2)
        Raise(kInvalid, "2D Image layout expecting at least 2 dimensions.");

    const size_t height = DlSystem::IndexBackward(dims, 2, 1);
    const size_t width = DlSystem::IndexBackward(dims, 1, 1);
    const size_t channels = dims.back();
    if (height == 0)
        Raise(kInvalid, "Tensor height must be greater than 0");
    if (width == 0)
        Raise(kInvalid, "Tensor width must be greater than 0");
    if (channels == 0)
        Raise(kInvalid, "Tensor depth must be greater than 0");
    if (channels % kChannelsPerPixel != 0)
        Raise(kInvalid, "Depth must be a divisible by 4. depth of ", DlSystem::DimString(dims),
              " is not divisible by 4.");

    // The width limit bounds the folding in both directions; the image's real height is checked when it is created.
    const GPUImageLayout layout = Fold(height, width, channels, limits.maxWidth, limits.maxWidth);
    if (layout.packedChannelsWidth > limits.maxWidth)
        Raise(kInvalid, "Memory arrangement for ", layout.numPackedChannels, " channels of ",
              layout.packedChannelsWidth, " packed channels per row exceeds maximum width of ", limits.maxWidth);
    if (layout.packedChannelsHeight > limits.maxHeight)
        Raise(kInvalid, "Memory arrangement for ", layout.numPackedChannels, " channels of ",
              layout.packedChannelsHeight, " packed channels per column exceeds maximum height of ", limits.maxHeight);
    return layout;
}

GPUImageLayout CalculateImageDims1D(const ImageLimits& limits, const Dims& dims)
{
    if (dims.size() != 1)
        Raise(kInvalid, "1D image memory layout only applicable for 1D tensors");
    if (dims[0] == 0 || dims[0] % kChannelsPerPixel != 0)
        Raise(kInvalid, "Size of tensor must be divisible by 4.");
    // As a single position of width 1, 40 channels under a width limit of 8 become 10 groups,
    // folded to 5 by 2 pixels.
    return Fold(1, 1, dims[0], limits.maxWidth, limits.maxHeight);
}

GPUImageLayout CalculateImageLayout(const ImageLimits& limits, const Dims& dims)
{
    return dims.size() > 1 ? CalculateImageDims2D(limits, dims) : CalculateImageDims1D(limits, dims);
}

GPUImageLayout CalculateImageLayout(const std::shared_ptr<GPUContext>& context, const Dims& dims)
{
    return CalculateImageLayout(ImageLimits{context->GetImage2dMaxWidth(), context->GetImage2dMaxHeight()}, dims);
}

} // namespace DnnRuntime
