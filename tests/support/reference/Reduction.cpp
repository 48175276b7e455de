/*
 * Collapses axes of a tensor to single values or positions, and picks the largest entries of rows.
 * Reduce and ArgReduce both go through ReduceWith, which groups the values that fall into one
 * result, applies a callback to each group and builds the output shape. TopK sorts indices row by
 * row instead.
 */
#include "support/reference/Reduction.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace reference {
namespace {

using DlSystem::ReductionOpType;
using test::Dims;
using test::Tensor;
using Values = std::vector<double>;

// Gives `reduce` the values that differ only in their indices along `axes`, in order.
Tensor ReduceWith(const Tensor& input, const std::vector<size_t>& axes, bool keepDims,
                  const std::function<double(const Values&)>& reduce)
{
    // The map orders its keys lexicographically, which is row-major order, so the results below
    // can be appended without computing positions.
    std::map<Dims, Values> sets;
    test::ForEachIndex(input.dims, [&](const Dims& index) {
        Dims set = index;
        // Values that share a result get the same key. For shape (2, 3) and axis 0, index (1, 2)
        // becomes (0, 2), which makes three sets of two values.
        for (const size_t axis : axes)
            set[axis] = 0;
        sets[set].push_back(input.At(index));
    });

    Tensor output;
    for (const auto& set : sets)
        output.values.push_back(reduce(set.second));
    for (size_t axis = 0; axis < input.dims.size(); ++axis) {
        if (std::count(axes.begin(), axes.end(), axis) == 0)
            output.dims.push_back(input.dims[axis]);
        else if (keepDims)
            output.dims.push_back(1);
    }
    // Reducing every axis without keeping dimensions leaves one value, which still needs a shape.
    if (output.dims.empty())
        output.dims = {1};
    return output;
}

} // namespace

Tensor Reduce(const Tensor& input, ReductionOpType op, const std::vector<size_t>& axes, bool keepDims)
{
    return ReduceWith(input, axes, keepDims, [op](const Values& v) {
        switch (op) {
        case ReductionOpType::Mean: return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        case ReductionOpType::Product: return std::accumulate(v.begin(), v.end(), 1.0, std::multiplies<>());
        case ReductionOpType::Sum: return std::accumulate(v.begin(), v.end(), 0.0);
        case ReductionOpType::Min: return *std::min_element(v.begin(), v.end());
        default: return *std::max_element(v.begin(), v.end());
        }
    });
}

Tensor ArgReduce(const Tensor& input, DlSystem::ArgReductionOpType op, size_t axis, bool keepDims)
{
    // With a single axis, a value's position in the set is its index along that axis. Both
    // searches return the first of equal values.
    return ReduceWith(input, {axis}, keepDims, [op](const Values& v) {
        const auto best = op == DlSystem::ArgReductionOpType::ArgMin ? std::min_element(v.begin(), v.end())
                                                                     : std::max_element(v.begin(), v.end());
        return static_cast<double>(best - v.begin());
    });
}

Selection TopK(const Tensor& input, size_t k)
{
    Selection top;
    top.values.dims = input.dims;
    top.values.dims.back() = k;
    top.indices.dims = top.values.dims;

    // `k` must not exceed this row length, because the loop below reads the first k entries of the
    // order.
    std::vector<size_t> order(input.Channels());
    for (size_t start = 0; start < input.values.size(); start += order.size()) {
        const double* row = &input.values[start];
        std::iota(order.begin(), order.end(), 0);
        // Sorting indices keeps each value's origin, and the stable sort leaves equal values in
        // index order: the row (3, 5, 5) with k = 2 gives indices 1 and 2.
        std::stable_sort(order.begin(), order.end(), [row](size_t a, size_t b) { return row[a] > row[b]; });
        for (size_t place = 0; place < k; ++place) {
            top.values.values.push_back(row[order[place]]);
            top.indices.values.push_back(static_cast<double>(order[place]));
        }
    }
    return top;
}

} // namespace reference
