// Convolutions and fully connected layers, from their definitions. An empty bias stands for none.
#pragma once

#include "core/network/WindowParms.h"
#include "support/Tensor.h"

namespace reference {

// `weights` are (height, width, input channels of a group, output channels).
test::Tensor Convolve(const test::Tensor& input, const test::Tensor& weights, const test::Tensor& bias,
                      const DlSystem::ConvParms& parms);

// `weights` are (height, width, input channels, output channels of a group).
test::Tensor Deconvolve(const test::Tensor& input, const test::Tensor& weights, const test::Tensor& bias,
                        const DlSystem::ConvParms& parms);

// `weights` are (outputs, input size), and the input is cut into rows of that size. Gives (rows, outputs).
test::Tensor FullyConnect(const test::Tensor& input, const test::Tensor& weights, const test::Tensor& bias);

} // namespace reference
