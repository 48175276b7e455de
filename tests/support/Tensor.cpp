/*
 * Makes, fills and compares the row-major tensors of doubles that tests use on the host.
 * ForEachIndex visits indices in the order in which values are stored, so Generate can simply
 * append and Matches can keep a running position. Random and Distinct take their values through
 * half precision, which makes them exact in either float type.
 */
#include "support/Tensor.h"

#include "core/Half.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace test {

// Folds the index axis by axis: {1, 2, 3} in dims {2, 3, 4} gives (1 * 3 + 2) * 4 + 3 = 23. Only
// the final offset is checked against the size, so each entry has to lie within its own dimension.
double& Tensor::At(const Dims& index)
{
    size_t offset = 0;
    for (size_t axis = 0; axis < dims.size(); ++axis)
        offset = offset * dims[axis] + index.at(axis);
    return values.at(offset);
}

void ForEachIndex(const Dims& dims, const std::function<void(const Dims&)>& visit)
{
    Dims index(dims.size(), 0);
    for (size_t left = DlSystem::DimSize(dims); left > 0; --left) {
        visit(index);
        // Counts up like an odometer: an axis that reaches its size returns to 0 and carries into
        // the one before. In {2, 3}, index {0, 2} is followed by {1, 0}.
        for (size_t axis = dims.size(); axis-- > 0 && ++index[axis] == dims[axis];)
            index[axis] = 0;
    }
}

Tensor Generate(const Dims& dims, const std::function<double(const Dims&)>& valueAt)
{
    Tensor tensor(dims, {});
    ForEachIndex(dims, [&](const Dims& index) { tensor.values.push_back(valueAt(index)); });
    return tensor;
}

Tensor Map(Tensor tensor, const std::function<double(double)>& function)
{
    std::transform(tensor.values.begin(), tensor.values.end(), tensor.values.begin(), function);
    return tensor;
}

Tensor Random(const Dims& dims, unsigned seed, double low, double high)
{
    std::mt19937 generator(seed);
    return Map(Tensor(dims), [&](double) {
        // Scales the raw generator output, which the standard fixes for a given seed; the results
        // of the standard distributions may differ between libraries.
        const double value = low + (high - low) * (static_cast<double>(generator()) / std::mt19937::max());
        return DlSystem::HalfToFloat(DlSystem::FloatToHalf(static_cast<float>(value)));
    });
}

Tensor Distinct(const Dims& dims)
{
    // Consecutive halves from 1/8 up, with alternating signs. The period is a prime.
    constexpr unsigned kPeriod = 30011;
    constexpr unsigned kEighth = 0x3000;
    unsigned count = 0;
    return Map(Tensor(dims), [&](double) {
        const unsigned step = count++ % kPeriod;
        // Steps 0, 1 and 2 give 0x3000, 0xB000 and 0x3001, that is 0.125, -0.125 and the next half
        // above 0.125. The last step, 30010, reaches 0x6A9D, still below infinity at 0x7C00.
        return DlSystem::HalfToFloat(static_cast<uint16_t>((step % 2) << 15 | (kEighth + step / 2)));
    });
}

DlSystem::SpanPtr ToSpan(const Tensor& tensor, DlSystem::Precision precision)
{
    const std::vector<float> floats(tensor.values.begin(), tensor.values.end());
    if (precision == DlSystem::Precision::Float32)
        return std::make_shared<DlSystem::FloatSpan>(tensor.dims, floats.data(), floats.size());
    auto span = std::make_shared<DlSystem::HalfSpan>(tensor.dims);
    std::transform(floats.begin(), floats.end(), span->data(), DlSystem::FloatToHalf);
    return span;
}

testing::AssertionResult Matches(const Tensor& actual, const Tensor& expected, double tolerance)
{
    // An empty expectation fails, so a comparison of nothing cannot pass.
    if (actual.dims != expected.dims || actual.values.size() != expected.values.size() || expected.values.empty())
        return testing::AssertionFailure()
               << "shape " << DlSystem::DimString(actual.dims) << ", expected " << DlSystem::DimString(expected.dims);

    constexpr size_t kShown = 4;
    testing::AssertionResult failure = testing::AssertionFailure();
    size_t position = 0;
    size_t wrong = 0;
    ForEachIndex(expected.dims, [&](const Dims& index) {
        const double got = actual.values[position];
        const double want = expected.values[position++];
        // With a tolerance of 0.01 and an expected 9, a difference of 0.1 is allowed. Infinities
        // need the equality test, as their difference is NaN.
        const bool right = std::isfinite(want) ? std::abs(got - want) <= tolerance * (1 + std::abs(want))
                                               : got == want || (std::isnan(got) && std::isnan(want));
        if (!right && wrong++ < kShown)
            failure << "at " << DlSystem::DimString(index) << ": " << got << ", expected " << want << "; ";
    });
    if (wrong == 0)
        return testing::AssertionSuccess();
    return failure << wrong << " wrong in " << DlSystem::DimString(expected.dims);
}

} // namespace test
