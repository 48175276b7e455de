// The one rule by which a tensor becomes an RGBA image, shared by the host's copies and by every kernel.
//
// Four consecutive channels make a group, which is one pixel. The groups of a position (h, w) lie side by side, and
// when that would make the image too wide they are folded into several rows. Group g of position (h, w) is the pixel
//
//     x = w * packedChannelsWidth + g % packedChannelsWidth
//     y = h * packedChannelsHeight + g / packedChannelsWidth
//
// A vector is a single position. Folding can leave several of a position's rows short or empty, so a pixel holds
// channels only if its group is below numPackedChannels.
#pragma once

#include "core/Dims.h"

#include <memory>

namespace DnnRuntime {

class GPUContext;

constexpr size_t kChannelsPerPixel = 4;

struct GPUImageLayout {
    size_t height = 0;                     // in pixels
    size_t width = 0;                      // in pixels
    size_t packedChannelsWidth = 0;        // groups of one position in one row
    size_t packedChannelsHeight = 0;       // rows of one position
    size_t numPackedChannels = 0;          // groups of one position
    size_t packedChannelsWidthLastRow = 0; // groups in the last of those rows; 0 when it is empty
};

struct ImageLimits {
    size_t maxWidth;
    size_t maxHeight;
};

// `dims` are (H, W, C), (W, C) or (C), with C a multiple of four. The layout can still exceed the limits, which the
// creation of the image then reports.
GPUImageLayout CalculateImageLayout(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims);
GPUImageLayout CalculateImageLayout(const ImageLimits& limits, const DlSystem::Dims& dims);

GPUImageLayout CalculateImageDims2D(const ImageLimits& limits, const DlSystem::Dims& dims);
GPUImageLayout CalculateImageDims1D(const ImageLimits& limits, const DlSystem::Dims& dims);

} // namespace DnnRuntime
