// Pooling and cross-correlation over the height and width of (H, W, C) and (N, H, W, C) tensors.
#pragma once

#include "core/network/WindowParms.h"
#include "support/Tensor.h"

namespace reference {

test::Tensor Pool(const test::Tensor& input, const DlSystem::PoolingParms& parms);

// For each element of Pool(), the row-major number of the first cell of its window that holds the maximum.
test::Tensor PoolPositions(const test::Tensor& input, const DlSystem::PoolingParms& parms);

// One channel: the dot product of the filter with what it covers. Each batch element has its own filter.
test::Tensor CrossCorrelate(const test::Tensor& input, const test::Tensor& filter);

} // namespace reference
