/*
 * Advances an LSTM cell by one step for a whole batch. LstmStep adds the products of input and
 * previous output with their weights, optionally normalises them, then lets ActivateGates add the
 * bias and squash. The activated gates update the cells, and those yield the new output, through
 * Project if there is a projection.
 */
#include "support/reference/Lstm.h"

#include <algorithm>
#include <cmath>

namespace reference {
namespace {

using test::Dims;
using test::Generate;
using test::Tensor;

// The order is that of the column blocks in gate tensors, and kGates is their number, by which the
// column count is divided to get the units.
enum Gate : size_t { kInput, kForget, kOutput, kCell, kGates };

// Row-by-column product on the flat values. The row length of `a` is taken from b.dims[0], so the
// two must agree.
Tensor Multiply(const Tensor& a, const Tensor& b)
{
    return Generate({a.dims[0], b.dims[1]}, [&](const Dims& i) {
        double sum = 0;
        for (size_t k = 0; k < b.dims[0]; ++k)
            sum += a.values[i[0] * b.dims[0] + k] * b.values[k * b.dims[1] + i[1]];
        return sum;
    });
}

// A bound of 0 or less turns clipping off.
double Clip(double value, double bound)
{
    return bound > 0 ? std::clamp(value, -bound, bound) : value;
}

} // namespace

Tensor NormalizeGates(const Tensor& gates, const Tensor& weights, double epsilon)
{
    Tensor result = gates;
    const size_t units = gates.Channels() / kGates;
    // Each run of `units` values is one gate in one row, so gates never share a mean or variance.
    for (size_t first = 0; first < gates.values.size(); first += units) {
        double mean = 0;
        double variance = 0;
        for (size_t i = first; i < first + units; ++i)
            mean += gates.values[i] / units;
        for (size_t i = first; i < first + units; ++i)
            variance += std::pow(gates.values[i] - mean, 2) / units;
        // The remainder picks the weight by column, so every row uses the same 4U weights. Epsilon
        // keeps the root above zero when all values of a gate are equal.
        for (size_t i = first; i < first + units; ++i)
            result.values[i] =
                (gates.values[i] - mean) / std::sqrt(variance + epsilon) * weights.values[i % gates.Channels()];
    }
    return result;
}

Tensor ActivateGates(const Tensor& gates, const Tensor& bias)
{
    return Generate(gates.dims, [&](const Dims& i) {
        const double value = gates.At(i) + bias.values[i.back()];
        // The column divided by the units names the gate: with 3 units, columns 9 to 11 give 3,
        // the cell gate, which takes tanh. The others take the logistic function.
        return i.back() / (gates.Channels() / kGates) == kCell ? std::tanh(value) : 1 / (1 + std::exp(-value));
    });
}

// Call it only with a projection set. The bias is optional and is added before clipping.
Tensor Project(const LstmCell& cell, const Tensor& hidden)
{
    const Tensor product = Multiply(hidden, *cell.projection);
    return Generate(product.dims, [&](const Dims& i) {
        return Clip(product.At(i) + (cell.projectionBias ? cell.projectionBias->values[i[1]] : 0), cell.projectionClip);
    });
}

LstmState LstmStep(const LstmCell& cell, const Tensor& input, const LstmState& state)
{
    const Tensor fromInput = Multiply(input, cell.inputWeights);
    const Tensor fromOutput = Multiply(state.output, cell.recurrentWeights);
    Tensor gates = Generate(fromInput.dims, [&](const Dims& i) { return fromInput.At(i) + fromOutput.At(i); });
    if (cell.normalization)
        gates = NormalizeGates(gates, *cell.normalization, cell.epsilon);
    // The bias comes in after normalisation, since subtracting the mean would otherwise alter its
    // effect.
    gates = ActivateGates(gates, cell.bias);

    const auto gate = [&](Gate which, const Dims& i) { return gates.At({i[0], which * state.cells.dims[1] + i[1]}); };
    const Tensor cells = Generate(state.cells.dims, [&](const Dims& i) {
        return Clip(gate(kForget, i) * state.cells.At(i) + gate(kInput, i) * gate(kCell, i), cell.cellClip);
    });
    // The output is taken from the new, already clipped cells, not from the previous state.
    const Tensor hidden =
        Generate(cells.dims, [&](const Dims& i) { return gate(kOutput, i) * std::tanh(cells.At(i)); });
    return {cells, cell.projection ? Project(cell, hidden) : hidden};
}

} // namespace reference
