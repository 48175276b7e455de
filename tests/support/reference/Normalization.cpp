/*
 * Scales tensors by statistics of their own values, or by given scales and biases. Most functions
 * square the input, gather the squares with Reduce or WindowSums, and let Combine divide each
 * value by a root or power of its gathered entry. Channels are the last dimension, with width and
 * height before it, counted from the back so that a batch dimension is optional.
 */
#include "support/reference/Normalization.h"

#include "support/reference/Reduction.h"

#include <algorithm>
#include <cmath>

namespace reference {
namespace {

using DlSystem::ReductionOpType;
using test::Dims;
using test::Tensor;

Tensor Squares(const Tensor& input)
{
    return test::Map(input, [](double value) { return value * value; });
}

// Combines each value with the entry of `reduced`, a reduction with kept dimensions, that it went into.
Tensor Combine(const Tensor& input, const Tensor& reduced, const std::function<double(double, double)>& combine)
{
    return test::Generate(input.dims, [&](const Dims& index) {
        Dims into = index;
        // A reduced axis has extent 1, so its index becomes 0; other indices stay as they are.
        // Window sums, which have the input's full shape, therefore pass through here unchanged
        // too.
        for (size_t axis = 0; axis < into.size(); ++axis)
            into[axis] %= reduced.dims[axis];
        return combine(input.At(index), reduced.At(into));
    });
}

// `op` decides what becomes 1: Sum gives the length, Mean the root mean square. The test for 0
// avoids dividing 0 by 0 in an all-zero vector.
Tensor DivideByRoot(const Tensor& input, ReductionOpType op)
{
    return Combine(input, Reduce(Squares(input), op, {input.dims.size() - 1}, true),
                   [](double value, double squares) { return squares == 0 ? 0 : value / std::sqrt(squares); });
}

// Each value becomes the sum of those up to `radius` away along the axis.
Tensor WindowSums(const Tensor& input, size_t axis, size_t radius)
{
    return test::Generate(input.dims, [&](Dims index) {
        const size_t centre = index[axis];
        const size_t end = std::min(centre + radius + 1, input.dims[axis]);
        double sum = 0;
        // The indices are unsigned, so the smaller of centre and radius is subtracted to stop at 0
        // instead of wrapping. With extent 5 and radius 1, centre 0 sums cells 0 and 1, and centre
        // 4 sums cells 3 and 4.
        for (index[axis] = centre - std::min(centre, radius); index[axis] < end; ++index[axis])
            sum += input.At(index);
        return sum;
    });
}

Tensor Respond(const Tensor& input, const Tensor& sums, double k, double alpha, double beta)
{
    return Combine(input, sums, [=](double value, double sum) { return value / std::pow(k + alpha * sum, beta); });
}

} // namespace

Tensor ScaleAndShift(const Tensor& input, const Tensor& scale, const Tensor& bias)
{
    return test::Generate(input.dims, [&](const Dims& index) {
        return input.At(index) * scale.values.at(index.back()) + bias.values.at(index.back());
    });
}

Tensor NormalizePlanes(const Tensor& input, bool subtractMean, double epsilon)
{
    const std::vector<size_t> plane{input.dims.size() - 3, input.dims.size() - 2};
    const Tensor centred =
        subtractMean ? Combine(input, Reduce(input, ReductionOpType::Mean, plane, true), std::minus<>()) : input;
    // The mean square of the centred values is their variance. Without centring it is the spread
    // about zero.
    return Combine(centred, Reduce(Squares(centred), ReductionOpType::Mean, plane, true),
                   [=](double value, double variance) { return value / std::sqrt(variance + epsilon); });
}

Tensor L2Normalize(const Tensor& input)
{
    return DivideByRoot(input, ReductionOpType::Sum);
}

Tensor RmsNormalize(const Tensor& input)
{
    return DivideByRoot(input, ReductionOpType::Mean);
}

Tensor NormalizeAcrossChannels(const Tensor& input, size_t size, double k, double alpha, double beta)
{
    // The radius is half the size, rounded down: a size of 5 reaches 2 channels to either side.
    return Respond(input, WindowSums(Squares(input), input.dims.size() - 1, size / 2), k, alpha, beta);
}

Tensor NormalizeWithinChannel(const Tensor& input, size_t size, double k, double alpha, double beta)
{
    const size_t rank = input.dims.size();
    // Summing along the width and then summing those sums along the height gives the total over
    // the square window.
    const Tensor sums = WindowSums(WindowSums(Squares(input), rank - 2, size / 2), rank - 3, size / 2);
    // Dividing alpha turns the sum into a mean over the full window: size 3 divides by 9 even in a
    // corner, where just 4 cells exist.
    return Respond(input, sums, k, alpha / static_cast<double>(size * size), beta);
}

} // namespace reference
