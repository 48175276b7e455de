// The normalisations, from their definitions. Scales and biases have one value for each channel.
#pragma once

#include "support/Tensor.h"

namespace reference {

test::Tensor ScaleAndShift(const test::Tensor& input, const test::Tensor& scale, const test::Tensor& bias);

// Each channel of each batch element to a variance of 1; about its mean, or about zero.
test::Tensor NormalizePlanes(const test::Tensor& input, bool subtractMean, double epsilon);

// Each vector along the last dimension to a length, or to a root mean square, of 1. Zeros stay zeros.
test::Tensor L2Normalize(const test::Tensor& input);
test::Tensor RmsNormalize(const test::Tensor& input);

// x / (k + alpha * s)^beta. Across channels, s is the sum of the squares in a window of `size` around x; within a
// channel it is their mean over `size` x `size` positions. What lies outside the tensor counts as zero.
test::Tensor NormalizeAcrossChannels(const test::Tensor& input, size_t size, double k, double alpha, double beta);
test::Tensor NormalizeWithinChannel(const test::Tensor& input, size_t size, double k, double alpha, double beta);

} // namespace reference
