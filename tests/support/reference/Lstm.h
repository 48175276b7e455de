// The LSTM cell of the Android neural-network API, applied step after step.
#pragma once

#include "support/Tensor.h"

#include <optional>

namespace reference {

// Gate tensors hold the gates as blocks of columns: input, forget, output, cell.
struct LstmCell {
    test::Tensor inputWeights;                  // (I, 4U)
    test::Tensor recurrentWeights;              // (O, 4U)
    test::Tensor bias;                          // (4U)
    std::optional<test::Tensor> normalization;  // (4U)
    std::optional<test::Tensor> projection;     // (U, O)
    std::optional<test::Tensor> projectionBias; // (O)
    double cellClip = 0;
    double projectionClip = 0;
    double epsilon = 1e-8;
};

struct LstmState {
    test::Tensor cells;  // (B, U)
    test::Tensor output; // (B, O)
};

// Standardises each gate's values in each row of (B, 4U), then applies the weights.
test::Tensor NormalizeGates(const test::Tensor& gates, const test::Tensor& weights, double epsilon);

// Adds the bias and applies each gate's activation.
test::Tensor ActivateGates(const test::Tensor& gates, const test::Tensor& bias);

// (B, U) to (B, O).
test::Tensor Project(const LstmCell& cell, const test::Tensor& hidden);

// `input` is (B, I).
LstmState LstmStep(const LstmCell& cell, const test::Tensor& input, const LstmState& state);

} // namespace reference
