/*
 * Slides windows over height and width, separately for each channel when pooling. ReduceWindows
 * collects the cells of a window that lie inside the tensor and hands them to a callback; Pool
 * returns a mean, root mean square or maximum from them, and PoolPositions the place of the
 * maximum. Both thus share the same window geometry. CrossCorrelate has its own loop, without
 * padding or strides, and sums over the channels.
 */
#include "support/reference/Pooling.h"

#include <algorithm>
#include <cmath>

namespace reference {
namespace {

using DlSystem::PoolingParms;
using DlSystem::PoolingType;
using test::Dims;
using test::Tensor;

// `number` counts row by row through the whole window, padding included, so skipped cells do not
// shift the numbers of later ones.
struct Cell {
    int number;
    double value;
};
using Cells = std::vector<Cell>;

// `reduce` is given those cells of each window that are not padding.
Tensor ReduceWindows(const Tensor& input, const PoolingParms& parms, const std::function<double(const Cells&)>& reduce)
{
    const auto height = static_cast<int>(input.Height());
    const auto width = static_cast<int>(input.Width());
    const Dims plane{static_cast<size_t>(parms.CalcOutputHeight(height)),
                     static_cast<size_t>(parms.CalcOutputWidth(width)), input.Channels()};
    Tensor output(DlSystem::CombineDims(input.dims, plane));

    test::ForEachIndex({input.Batch(), plane[0], plane[1], plane[2]}, [&](const Dims& i) {
        Cells cells;
        for (int cell = 0; cell < parms.size_x * parms.size_y; ++cell) {
            // Quotient and remainder by the window width give row and column: at width 3, cell 5
            // is row 1, column 2. The coordinates are signed because a window may start before the
            // tensor.
            const int y = static_cast<int>(i[1]) * parms.stride_y + parms.PadY() + cell / parms.size_x;
            const int x = static_cast<int>(i[2]) * parms.stride_x + parms.PadX() + cell % parms.size_x;
            if (y >= 0 && y < height && x >= 0 && x < width)
                cells.push_back({cell, input.At(i[0], static_cast<size_t>(y), static_cast<size_t>(x), i[3])});
        }
        // A window entirely in padding gives 0, so the callbacks can rely on at least one cell.
        output.At(i[0], i[1], i[2], i[3]) = cells.empty() ? 0 : reduce(cells);
    });
    return output;
}

// max_element returns the first of equal values, and cells are collected in rising number, so ties
// go to the lowest number.
Cell Largest(const Cells& cells)
{
    return *std::max_element(cells.begin(), cells.end(),
                             [](const Cell& a, const Cell& b) { return a.value < b.value; });
}

} // namespace

Tensor Pool(const Tensor& input, const PoolingParms& parms)
{
    return ReduceWindows(input, parms, [&](const Cells& cells) {
        // The divisor is either the full window or the cells present: a 3 x 3 window with 4 cells
        // inside the tensor divides by 9 or by 4.
        const auto mean = [&](int power) {
            double sum = 0;
            for (const Cell& cell : cells)
                sum += std::pow(cell.value, power);
            return sum /
                   (parms.pool_region_include_padding ? parms.size_x * parms.size_y : static_cast<int>(cells.size()));
        };
        switch (parms.type) {
        case PoolingType::Average: return mean(1);
        case PoolingType::L2: return std::sqrt(mean(2));
        default: return Largest(cells).value;
        }
    });
}

Tensor PoolPositions(const Tensor& input, const PoolingParms& parms)
{
    return ReduceWindows(input, parms, [](const Cells& cells) { return Largest(cells).number; });
}

Tensor CrossCorrelate(const Tensor& input, const Tensor& filter)
{
    // Only positions where the filter fits entirely count: height 5 with a filter of 3 gives 3
    // rows. The filter must not exceed the input, as the unsigned subtraction would wrap.
    const Dims plane{input.Height() - filter.Height() + 1, input.Width() - filter.Width() + 1, 1};
    Tensor output(DlSystem::CombineDims(input.dims, plane));
    test::ForEachIndex({input.Batch(), plane[0], plane[1], filter.Height(), filter.Width(), filter.Channels()},
                       [&](const Dims& i) {
                           // Each step adds one product to its output cell, which relies on the
                           // new tensor starting at zero.
                           output.At(i[0], i[1], i[2], 0) +=
                               input.At(i[0], i[1] + i[3], i[2] + i[4], i[5]) * filter.At(i[0], i[3], i[4], i[5]);
                       });
    return output;
}

} // namespace reference
