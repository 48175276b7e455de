// The operations that join blocks of tensors or pick them out.
#pragma once

#include "support/Tensor.h"

namespace reference {

test::Tensor Concatenate(const std::vector<test::Tensor>& inputs, size_t axis);
test::Tensor Crop(const test::Tensor& input, const test::Dims& dims, const test::Dims& offsets);

// An index outside the axis gives zeros.
test::Tensor Gather(const test::Tensor& input, const test::Tensor& indices, size_t axis);

} // namespace reference
