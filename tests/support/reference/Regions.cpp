/*
 * Samples feature maps inside boxes and locates key points in heat maps made for boxes. RoiAlign
 * gets row and column weights from BinWeights and sums the map under their product. MaxKeypoints
 * finds the highest cell, refines its place with a quadratic fit and converts it to box
 * coordinates. Both compute each output element independently, repeating the work shared between
 * neighbours.
 */
#include "support/reference/Regions.h"

#include <algorithm>
#include <cmath>

namespace reference {
namespace {

using test::Dims;
using test::Tensor;

// The weight that each cell along one axis has in one bin. Bilinear sampling on a grid is separable.
std::vector<double> BinWeights(double from, double to, size_t bins, size_t bin, int samples, size_t cells)
{
    // The extent counts as at least 1. From 2 to 10 in 4 bins, a bin is 2 wide.
    const double size = std::fmax(to - from, 1) / bins;
    // Without a given sample count, there is about one sample per cell of bin width, at most one
    // for each cell of the axis. The bin of width 2 gets 2.
    const int count = samples > 0 ? samples : static_cast<int>(std::min<double>(std::ceil(size), cells));
    std::vector<double> weights(cells);
    for (int sample = 0; sample < count; ++sample) {
        // Samples sit at the centres of equal parts of the bin: in the example, bin 1 has points
        // 4.5 and 5.5. Clamping to the outer cells keeps the weights summing to 1.
        const double point = std::fmin(std::fmax(from + size * (bin + (sample + 0.5) / count), 0), cells - 1);
        // Each point shares its weight between the cells less than 1 away. In the example cells 4,
        // 5 and 6 get 0.25, 0.5 and 0.25.
        for (size_t cell = 0; cell < cells; ++cell)
            weights[cell] += std::max(0.0, 1 - std::abs(point - cell)) / count;
    }
    return weights;
}

} // namespace

Tensor RoiAlign(const Tensor& map, const Tensor& boxes, const Tensor& batchIndices,
                const DlSystem::RoiAlignParms& parms)
{
    return test::Generate(
        {batchIndices.values.size(), parms.pooled_h, parms.pooled_w, map.Channels()}, [&](const Dims& i) {
            const double element = batchIndices.values[i[0]];
            // This must precede the map access below, which uses the value as a batch index.
            if (element < 0 || element >= map.Batch())
                return 0.0;
            const double* box = &boxes.values[4 * i[0]];
            // Dividing by the scale takes box coordinates to map cells; x values belong to columns
            // and y values to rows.
            const auto columns = BinWeights(box[0] / parms.spatial_scale_x, box[2] / parms.spatial_scale_x,
                                            parms.pooled_w, i[2], parms.sampling_ratio_x, map.Width());
            const auto rows = BinWeights(box[1] / parms.spatial_scale_y, box[3] / parms.spatial_scale_y, parms.pooled_h,
                                         i[1], parms.sampling_ratio_y, map.Height());
            double sum = 0;
            for (size_t y = 0; y < map.Height(); ++y) {
                for (size_t x = 0; x < map.Width(); ++x)
                    sum += rows[y] * columns[x] * map.At(static_cast<size_t>(element), y, x, i[3]);
            }
            return sum;
        });
}

Tensor MaxKeypoints(const Tensor& heatmaps, const Tensor& boxes, bool softmax)
{
    // Heat maps must be square, since the height serves as the extent of both axes.
    const int size = static_cast<int>(heatmaps.Height());
    return test::Generate({heatmaps.Batch(), heatmaps.Channels(), 4}, [&](const Dims& i) {
        // Reflects about the edge cells without repeating them: for size 4, -1 becomes 1 and 4
        // becomes 2. Neighbours of a maximum on the border can thus be read; the size must be at
        // least 2.
        const auto mirror = [&](int at) { return static_cast<size_t>(size - 1 - std::abs(size - 1 - std::abs(at))); };
        const auto heat = [&](int y, int x) { return heatmaps.At(i[0], mirror(y), mirror(x), i[1]); };
        int y = 0;
        int x = 0;
        double total = 0;
        for (int cell = 0; cell < size * size; ++cell) {
            total += std::exp(heat(cell / size, cell % size));
            // The strict comparison keeps the first of equal maxima.
            if (heat(cell / size, cell % size) > heat(y, x)) {
                y = cell / size;
                x = cell % size;
            }
        }

        // One Newton step: solve hessian * d = -gradient.
        const double gx = (heat(y, x + 1) - heat(y, x - 1)) / 2;
        const double gy = (heat(y + 1, x) - heat(y - 1, x)) / 2;
        const double hxx = heat(y, x + 1) + heat(y, x - 1) - 2 * heat(y, x);
        const double hyy = heat(y + 1, x) + heat(y - 1, x) - 2 * heat(y, x);
        const double hxy = (heat(y + 1, x + 1) + heat(y - 1, x - 1) - heat(y + 1, x - 1) - heat(y - 1, x + 1)) / 4;
        const double determinant = hxx * hyy - hxy * hxy;
        // On a nearly flat or degenerate surface the step would blow up, so the offset stays 0 and
        // the cell itself is used.
        const bool solvable = std::abs(determinant) >= 1e-5 * (1 + hxx * hyy);
        double dx = solvable ? -(hyy * gx - hxy * gy) / determinant : 0;
        double dy = solvable ? -(hxx * gy - hxy * gx) / determinant : 0;
        // Scaling both offsets by one factor keeps the direction: (3, 1) becomes (1.5, 0.5).
        if (const double longest = std::max(std::abs(dx), std::abs(dy)); longest > 1.5) {
            dx *= 1.5 / longest;
            dy *= 1.5 / longest;
        }

        // A box is at least one unit wide and high.
        const double* box = &boxes.values[4 * i[0]];
        // The 0.5 moves to the cell's centre: column 1 of 4 with no offset, in a box from 10 to
        // 18, gives 10 + 1.5 / 4 * 8 = 13. The third entry evaluates the quadratic fit at the
        // offset, while the fourth uses the unrefined maximum.
        const double result[] = {
            box[0] + (x + dx + 0.5) / size * std::fmax(box[2] - box[0], 1),
            box[1] + (y + dy + 0.5) / size * std::fmax(box[3] - box[1], 1),
            heat(y, x) + gx * dx + gy * dy + (hxx * dx * dx + hyy * dy * dy) / 2 + hxy * dx * dy,
            softmax ? std::exp(heat(y, x)) / total : heat(y, x),
        };
        return result[i[2]];
    });
}

} // namespace reference
