// The operations that move, repeat or resample values, from their definitions.
#pragma once

#include "core/network/LayerParms.h"
#include "core/network/WindowParms.h"
#include "support/Tensor.h"

namespace reference {

using test::Dims;
using test::Tensor;

Tensor Pad(const Tensor& input, const std::vector<std::pair<size_t, size_t>>& paddings, double value = 0);
Tensor Permute(const Tensor& input, const std::vector<uint32_t>& order);
Tensor ChannelShuffle(const Tensor& input, size_t groups);
Tensor Slice(const Tensor& input, size_t axis, size_t offset, size_t size);
Tensor StridedSlice(const Tensor& input, const DlSystem::StridedSliceParms& parms);
Tensor Tile(const Tensor& input, const std::vector<int32_t>& multiples);

// The input fills the output: source = position * input size / output size, or with aligned corners both sizes less 1.
Tensor ResizeBilinear(const Tensor& input, size_t height, size_t width, bool alignCorners = false);
Tensor ResizeNearest(const Tensor& input, size_t height, size_t width, bool alignCorners = false);

// Zeros, but for the cells that hold the first maximum of one of `rows` x `columns` pooling windows.
Tensor KeepMaxima(const Tensor& input, const DlSystem::PoolingParms& windows, size_t rows, size_t columns);

// Zeros, with each value in the top left cell of its window.
Tensor Perforate(const Tensor& input, const DlSystem::PoolingParms& windows, size_t height, size_t width);

} // namespace reference
