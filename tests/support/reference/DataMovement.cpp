/*
 * Pads, permutes, slices, tiles, resizes and unpools tensors on the host. Slices, tiles and the
 * nearest resize pull values through Remap, which looks up a source position for each output
 * index. Pad, Permute and Perforate go the other way and push each input element to its place, so
 * cells that none reaches keep their initial value. KeepMaxima and Perforate share CellOf for the
 * geometry of their windows.
 */
#include "support/reference/DataMovement.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace reference {
namespace {

using test::Generate;

// `source` gives the input's position along an axis for the output's.
Tensor Remap(const Tensor& input, const Dims& dims, const std::function<size_t(size_t axis, size_t position)>& source)
{
    // The index is taken by value so that it can be rewritten in place. Each axis is mapped on its
    // own, without a view of the others.
    return Generate(dims, [&](Dims index) {
        for (size_t axis = 0; axis < index.size(); ++axis)
            index[axis] = source(axis, index[axis]);
        return input.At(index);
    });
}

double SourceOf(size_t position, size_t inputSize, size_t outputSize, bool alignCorners)
{
    // Aligned corners map the last output onto the last input: from 3 to 5, position 4 gives 4 * 2
    // / 4 = 2, against 4 * 3 / 5 = 2.4 without. An output of size 1 would divide by zero and takes
    // position 0.
    if (alignCorners)
        return outputSize == 1 ? 0
                               : static_cast<double>(position * (inputSize - 1)) / static_cast<double>(outputSize - 1);
    return static_cast<double>(position * inputSize) / static_cast<double>(outputSize);
}

Tensor InterpolateAxis(const Tensor& input, size_t axis, size_t size, bool alignCorners)
{
    Dims dims = input.dims;
    dims[axis] = size;
    return Generate(dims, [&](Dims index) {
        const double source = SourceOf(index[axis], input.dims[axis], size, alignCorners);
        const double weight = source - std::floor(source);
        index[axis] = static_cast<size_t>(source);
        const double low = input.At(index);
        // The upper neighbour stops at the last element. Stretching {10, 20} to 4 without aligned
        // corners, position 1 has source 0.5 and gives 15, while position 3 has source 1.5 and
        // blends 20 with itself.
        index[axis] = std::min(index[axis] + 1, input.dims[axis] - 1);
        return low * (1 - weight) + input.At(index) * weight;
    });
}

// Cell (row, column) of the window with that index, unless it is outside the tensor.
std::optional<Dims> CellOf(Dims window, const DlSystem::PoolingParms& windows, int row, int column, const Dims& dims)
{
    const size_t y = window.size() - 3;
    const size_t x = y + 1;
    // A sum below 0 wraps to a huge size_t, so the single comparison with the dimension below
    // rejects cells on either side of the tensor.
    window[y] = static_cast<size_t>(static_cast<int>(window[y]) * windows.stride_y + windows.PadY() + row);
    window[x] = static_cast<size_t>(static_cast<int>(window[x]) * windows.stride_x + windows.PadX() + column);
    return window[y] < dims[y] && window[x] < dims[x] ? std::optional(window) : std::nullopt;
}

Dims WithSize(const Tensor& tensor, size_t height, size_t width)
{
    return DlSystem::CombineDims(tensor.dims, {height, width, tensor.Channels()});
}

} // namespace

Tensor Pad(const Tensor& input, const std::vector<std::pair<size_t, size_t>>& paddings, double value)
{
    Dims dims = input.dims;
    for (size_t axis = 0; axis < dims.size(); ++axis)
        dims[axis] += paddings[axis].first + paddings[axis].second;
    // The whole output starts as padding, and the input is then copied over it, shifted by the
    // leading padding of each axis.
    Tensor output(dims, std::vector(DlSystem::DimSize(dims), value));
    test::ForEachIndex(input.dims, [&](const Dims& from) {
        Dims to = from;
        for (size_t axis = 0; axis < to.size(); ++axis)
            to[axis] += paddings[axis].first;
        output.At(to) = input.At(from);
    });
    return output;
}

Tensor Permute(const Tensor& input, const std::vector<uint32_t>& order)
{
    // Serves for the dims and for every index, which keeps the two consistent. Output axis i is
    // input axis order[i]: {2, 3, 4} with order {0, 2, 1} becomes {2, 4, 3}.
    const auto permuted = [&](const Dims& values) {
        Dims result;
        for (const uint32_t axis : order)
            result.push_back(values[axis]);
        return result;
    };
    Tensor output(permuted(input.dims));
    test::ForEachIndex(input.dims, [&](const Dims& index) { output.At(permuted(index)) = input.At(index); });
    return output;
}

Tensor ChannelShuffle(const Tensor& input, size_t groups)
{
    // Views the channels as a matrix of groups by channels per group and transposes it: 6 channels
    // in 2 groups come out as 0, 3, 1, 4, 2, 5.
    const Tensor matrices({input.values.size() / input.Channels(), groups, input.Channels() / groups}, input.values);
    return {input.dims, Permute(matrices, {0, 2, 1}).values};
}

Tensor Slice(const Tensor& input, size_t axis, size_t offset, size_t size)
{
    Dims dims = input.dims;
    dims[axis] = size;
    return Remap(input, dims, [&](size_t a, size_t position) { return a == axis ? position + offset : position; });
}

Tensor StridedSlice(const Tensor& input, const DlSystem::StridedSliceParms& parms)
{
    std::vector<Dims> taken(input.dims.size());
    Dims counts;
    Dims kept;
    for (size_t axis = 0; axis < taken.size(); ++axis) {
        const int stride = parms.strides[axis];
        // Lists the positions taken along the axis: begin 5, end 0 and stride -2 give 5, 3, 1.
        // Begin and end are used as they stand, so values that count from the back must be
        // resolved beforehand, and the stride must not be 0.
        for (int at = parms.begin[axis]; stride > 0 ? at < parms.end[axis] : at > parms.end[axis]; at += stride)
            taken[axis].push_back(static_cast<size_t>(at));
        // A shrunk axis contributes only its first position and is left out of the result's dims.
        // If all are shrunk, the result has dims {1}.
        const bool shrunk = (parms.shrink_axis_mask >> axis & 1U) != 0;
        counts.push_back(shrunk ? 1 : taken[axis].size());
        if (!shrunk)
            kept.push_back(counts.back());
    }
    const Tensor slice = Remap(input, counts, [&](size_t axis, size_t position) { return taken[axis].at(position); });
    return {kept.empty() ? Dims{1} : kept, slice.values};
}

Tensor Tile(const Tensor& input, const std::vector<int32_t>& multiples)
{
    Dims dims = input.dims;
    for (size_t axis = 0; axis < dims.size(); ++axis)
        dims[axis] *= static_cast<size_t>(multiples[axis]);
    return Remap(input, dims, [&](size_t axis, size_t position) { return position % input.dims[axis]; });
}

Tensor ResizeBilinear(const Tensor& input, size_t height, size_t width, bool alignCorners)
{
    // Height is the third axis from the end, so the input needs at least rank 3.
    const size_t y = input.dims.size() - 3;
    return InterpolateAxis(InterpolateAxis(input, y, height, alignCorners), y + 1, width, alignCorners);
}

Tensor ResizeNearest(const Tensor& input, size_t height, size_t width, bool alignCorners)
{
    const Dims dims = WithSize(input, height, width);
    return Remap(input, dims, [&](size_t axis, size_t position) {
        const double source = SourceOf(position, input.dims[axis], dims[axis], alignCorners);
        // Without aligned corners the cast rounds down: from 3 to 5, position 1 has source 0.6 and
        // reads 0. With them its source is 0.5, which rounds up to 1. Batch and channel axes keep
        // their size, so there the source is the position itself.
        return static_cast<size_t>(alignCorners ? std::round(source) : source);
    });
}

Tensor KeepMaxima(const Tensor& input, const DlSystem::PoolingParms& windows, size_t rows, size_t columns)
{
    Tensor output(input.dims);
    test::ForEachIndex(WithSize(input, rows, columns), [&](const Dims& window) {
        std::optional<Dims> best;
        for (int i = 0; i < windows.size_y * windows.size_x; ++i) {
            const auto cell = CellOf(window, windows, i / windows.size_x, i % windows.size_x, input.dims);
            // The strict comparison keeps the first of equal maxima in row-major order.
            if (cell && (!best || input.At(*cell) > input.At(*best)))
                best = cell;
        }
        // A window that lies wholly outside the input has no best cell and writes nothing.
        // Overlapping windows may choose the same cell, which does no harm because the value is
        // assigned, not added.
        if (best)
            output.At(*best) = input.At(*best);
    });
    return output;
}

Tensor Perforate(const Tensor& input, const DlSystem::PoolingParms& windows, size_t height, size_t width)
{
    Tensor output(WithSize(input, height, width));
    test::ForEachIndex(input.dims, [&](const Dims& window) {
        // Each input element lands on the first cell of its window in the output, and is dropped
        // if that cell is outside. All other cells stay 0.
        if (const auto cell = CellOf(window, windows, 0, 0, output.dims))
            output.At(*cell) = input.At(window);
    });
    return output;
}

} // namespace reference
