// Reductions and selections along axes, from their definitions. A result with no axis left has the shape {1}.
#pragma once

#include "core/network/LayerCodes.h"
#include "support/Tensor.h"

namespace reference {

test::Tensor Reduce(const test::Tensor& input, DlSystem::ReductionOpType op, const std::vector<size_t>& axes,
                    bool keepDims);

// Of equal values, these two take the one with the lowest index first.
test::Tensor ArgReduce(const test::Tensor& input, DlSystem::ArgReductionOpType op, size_t axis, bool keepDims = false);

struct Selection {
    test::Tensor values;
    test::Tensor indices;
};

// Along the last dimension, the largest first.
Selection TopK(const test::Tensor& input, size_t k);

} // namespace reference
