/*
 * Works out element-wise arithmetic and soft-max in double precision. Binary walks the broadcast
 * output shape and fetches both operands through BroadcastAt, while Unary and Power map one value
 * at a time. SoftMax instead rewrites a copy of its input in runs of consecutive values.
 */
#include "support/reference/Elementwise.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace reference {
namespace {

using DlSystem::OpType;
using DlSystem::UnaryOpType;
using test::Dims;
using test::Tensor;

// The remainder maps every index on an axis of extent 1 to 0, which repeats that entry, and leaves
// an index below a full extent unchanged.
double BroadcastAt(const Tensor& tensor, const Dims& outputIndex)
{
    Dims index = DlSystem::NativeDims(outputIndex, tensor.dims.size());
    for (size_t axis = 0; axis < index.size(); ++axis)
        index[axis] %= tensor.dims[axis];
    return tensor.At(index);
}

} // namespace

Tensor Binary(OpType op, const Tensor& a, const Tensor& b)
{
    return test::Generate(DlSystem::BroadcastShape(a.dims, b.dims), [&](const Dims& index) {
        const double x = BroadcastAt(a, index);
        const double y = BroadcastAt(b, index);
        switch (op) {
        case OpType::Add: return x + y;
        case OpType::Multiply: return x * y;
        case OpType::Max: return std::max(x, y);
        case OpType::Subtract: return x - y;
        case OpType::Divide: return x / y;
        case OpType::Min: return std::min(x, y);
        // Here `b` holds the slopes, which count only where x is negative.
        case OpType::Prelu: return x >= 0 ? x : x * y;
        }
        return std::nan("");
    });
}

Tensor Unary(UnaryOpType op, const Tensor& input)
{
    return test::Map(input, [op](double x) {
        switch (op) {
        case UnaryOpType::Sqrt: return std::sqrt(x);
        case UnaryOpType::Neg: return -x;
        case UnaryOpType::Rsqrt: return 1 / std::sqrt(x);
        case UnaryOpType::Exp: return std::exp(x);
        case UnaryOpType::Floor: return std::floor(x);
        case UnaryOpType::Sin: return std::sin(x);
        case UnaryOpType::Log: return std::log(x);
        case UnaryOpType::Abs: return std::abs(x);
        default: return x;
        }
    });
}

Tensor Power(const Tensor& input, const DlSystem::PowerParms& parms)
{
    return test::Map(input, [&](double x) { return std::pow(parms.shift + parms.scale * x, parms.power); });
}

Tensor SoftMax(const Tensor& input, size_t axis)
{
    Tensor output = input;
    // Soft-max runs over blocks of this many consecutive values: shape (2, 3, 4) with axis 1 gives
    // two blocks of 12.
    const auto length = static_cast<ptrdiff_t>(DlSystem::NativeSize(input.dims, input.dims.size() - axis));
    for (auto first = output.values.begin(); first != output.values.end(); first += length) {
        const auto last = first + length;
        const double maximum = *std::max_element(first, last);
        // With the maximum subtracted the largest exponent is 0, so exp cannot overflow and the
        // sum is at least 1. The common factor cancels in the division below.
        std::transform(first, last, first, [&](double x) { return std::exp(x - maximum); });
        const double sum = std::accumulate(first, last, 0.0);
        std::transform(first, last, first, [&](double x) { return x / sum; });
    }
    return output;
}

} // namespace reference
