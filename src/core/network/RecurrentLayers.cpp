/*
 * Builds an LSTM record and works out the shapes of its further outputs. The constructor stores
 * the names, weights and settings, then derives those shapes from the first output and the
 * weights. The derivation does not run again by itself, so it must be called after a change to
 * either, and also after construction through the inherited constructors.
 */
#include "core/network/RecurrentLayers.h"

namespace DlSystem::LayerDescriptor {

// Many neighbouring parameters share a type, so swapped weights or input names still compile. The
// parameter order also differs from the member order: the c gate weights come after the input
// names.
LSTM::LSTM(const std::string& name, Shapes outputDims, int32_t id, Names inputs, Names outputs, SpanPtr xGatesWeights,
           SpanPtr xGatesBias, SpanPtr hGatesWeights, SpanPtr xStaticGatesWeights, std::string inputName,
           std::string sequenceContInputName, std::string xStaticInputName, std::string c0InputName,
           std::string h0InputName, SpanPtr cGatesWeights, float cellClip, SpanPtr projectionWeights,
           SpanPtr projectionBias, float projectionClip, SpanPtr normalizationWeights, float epsilon, bool backward,
           bool resetStateAtT0)
    : Record(name, std::move(outputDims), id, std::move(inputs), std::move(outputs)),
      x_gates_weights(std::move(xGatesWeights)), x_gates_bias(std::move(xGatesBias)),
      h_gates_weights(std::move(hGatesWeights)), c_gates_weights(std::move(cGatesWeights)),
      x_static_gates_weights(std::move(xStaticGatesWeights)), input_name(std::move(inputName)),
      sequence_cont_input_name(std::move(sequenceContInputName)), x_static_input_name(std::move(xStaticInputName)),
      c0_input_name(std::move(c0InputName)), h0_input_name(std::move(h0InputName)), cell_clip(cellClip),
      projection_weights(std::move(projectionWeights)), projection_bias(std::move(projectionBias)),
      projection_clip(projectionClip), normalization_weights(std::move(normalizationWeights)), epsilon(epsilon),
      backward(backward), reset_state_at_t0(resetStateAtT0)
{
    // Runs in the body because it reads the output shapes in the base and the weight members,
    // which must be set first. It replaces the shapes passed in for outputs 1 to 3, as far as
    // these exist.
    DeriveStateDims();
}

// With a first output of {2, 5, 8}, no projection weights and x gate weights whose extent(1) is
// 32, outputs 1 and 2 become {2, 8} and output 3 becomes {2, 5, 32}. With fewer than two outputs
// nothing changes.
void LSTM::DeriveStateDims()
{
    const size_t outputs = GetOutputDims().size();
    if (outputs < 2)
        return;

    // {batch, units} or {batch, steps, units}
    const Dims& sequence = GetOutputDim(0);
    // A sequence with two axes has no step axis, so it counts as one step and its units are on
    // axis 1 instead of 2.
    const bool singleStep = sequence.size() == 2;
    const size_t batch = sequence.at(0);
    const size_t steps = singleStep ? 1 : sequence.at(1);
    const size_t units = sequence.at(singleStep ? 1 : 2);

    SetOutputDim(1, {batch, projection_weights ? projection_weights->extent(0) : units});
    if (outputs > 2)
        SetOutputDim(2, {batch, units});
    if (outputs > 3)
        SetOutputDim(3, {batch, steps, x_gates_weights ? x_gates_weights->extent(1) : 0});
}

} // namespace DlSystem::LayerDescriptor
