// Element-wise operations and soft-max, from their definitions.
#pragma once

#include "core/network/LayerCodes.h"
#include "core/network/LayerParms.h"
#include "support/Tensor.h"

namespace reference {

// The shapes are aligned at their last dimension, and an extent of 1 is repeated.
test::Tensor Binary(DlSystem::OpType op, const test::Tensor& a, const test::Tensor& b);

test::Tensor Unary(DlSystem::UnaryOpType op, const test::Tensor& input);
test::Tensor Power(const test::Tensor& input, const DlSystem::PowerParms& parms);

// Over all dimensions from `axis` on, taken together.
test::Tensor SoftMax(const test::Tensor& input, size_t axis);

} // namespace reference
