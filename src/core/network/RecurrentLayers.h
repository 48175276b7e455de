// The records of recurrent layers. A null span or an empty name means that the tensor is absent.
#pragma once

#include "core/Span.h"
#include "core/network/ActivationFunction.h"
#include "core/network/Descriptor.h"

namespace DlSystem::LayerDescriptor {

// The outputs are the sequence and, as far as present, the cell state, the output state and scratch space.
// Gate tensors hold the four gates as consecutive blocks: input, forget, output, cell.
class LSTM : public Record<LSTM> {
public:
    using Record::Record;
    // Calls DeriveStateDims.
    LSTM(const std::string& name, Shapes outputDims, int32_t id, Names inputs, Names outputs, SpanPtr xGatesWeights,
         SpanPtr xGatesBias, SpanPtr hGatesWeights, SpanPtr xStaticGatesWeights, std::string inputName,
         std::string sequenceContInputName, std::string xStaticInputName, std::string c0InputName,
         std::string h0InputName, SpanPtr cGatesWeights, float cellClip, SpanPtr projectionWeights,
         SpanPtr projectionBias, float projectionClip, SpanPtr normalizationWeights, float epsilon, bool backward,
         bool resetStateAtT0);

    // Derives the shapes of all outputs but the first from the first and from the weights.
    void DeriveStateDims();

    SpanPtr x_gates_weights;
    SpanPtr x_gates_bias;
    SpanPtr h_gates_weights;
    SpanPtr c_gates_weights;
    SpanPtr x_static_gates_weights;
    std::string input_name;
    std::string sequence_cont_input_name;
    std::string x_static_input_name;
    std::string c0_input_name;
    std::string h0_input_name;
    float cell_clip = 0.0F;
    SpanPtr projection_weights;
    SpanPtr projection_bias;
    float projection_clip = 0.0F;
    SpanPtr normalization_weights;
    float epsilon = 0.0F;
    bool backward = false;
    bool reset_state_at_t0 = false;
};

class GRU : public Record<GRU> {
public:
    using Record::Record;

    struct GateParms {
        GateParms() = default;
        GateParms(SpanPtr weights, SpanPtr recweights, SpanPtr bias)
            : weights(std::move(weights)), recweights(std::move(recweights)), bias(std::move(bias))
        {}

        SpanPtr weights;
        SpanPtr recweights;
        SpanPtr bias;
    };

    GateParms state_gate;
    GateParms forget_gate;
    GateParms control_gate;
    ActivationFunction rec_activation;
    ActivationFunction gate_activation;
    ActivationFunction rec_gate_activation;
    bool backward = false;
};

class RnnTransformation : public Record<RnnTransformation> {
public:
    using Record::Record;

    SpanPtr weights;
    SpanPtr bias;
    ActivationFunction activation;
};

} // namespace DlSystem::LayerDescriptor
