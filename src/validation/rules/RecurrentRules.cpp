// The rules of recurrent layers.
#include "core/network/RecurrentLayers.h"
#include "validation/Checks.h"
#include "validation/ModelValidator.h"

namespace DnnValidation {
namespace {

using DlSystem::Span;

// Weights are laid out as {input depth, output depth}. GRU gates and RnnTransformation share this
// check. The rank is checked first, so that axes 0 and 1 exist when their extents are compared.
void CheckInputWeights(const Descriptor& layer, const Span& weights, size_t inputDepth, size_t outputDepth)
{
    CheckRank(layer, "weights", weights.extent(), 2);
    CheckWeightsExtent(layer, weights, 0, "input depth", inputDepth);
    CheckWeightsExtent(layer, weights, 1, "output depth", outputDepth);
}

} // namespace

// Only the numbers of inputs and outputs are constrained here; shapes and weights are not
// examined.
void ModelValidator::CheckRules(const Layers::LSTM& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.empty() || inputs.size() > 5)
        Refuse(kInvalid, layer, ": expected between 1 and 5 inputs");
    // The text does not count the scratch output.
    if (layer.GetOutputCount() == 0 || layer.GetOutputCount() > 4)
        Refuse(kInvalid, layer, ": expected between 1 and 3 outputs");
}

// The three gates have the same structure, so one lambda checks them all. With an input depth of
// 40 and an output depth of 128, each gate needs weights of {40, 128}, recurrent weights of {128,
// 128} and a bias of {128}.
void ModelValidator::CheckRules(const Layers::GRU& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    CheckRank(layer, "input", input, 3);
    CheckRank(layer, "output", output, 3);

    // back() relies on the rank checks above. The output depth is also the size of the recurrent
    // state, which is why it recurs in each check below.
    const size_t depth = output.back();
    const auto checkGate = [&](const Layers::GRU::GateParms& gate, const std::string& name) {
        CheckInputWeights(layer, RequireSpan(layer, name + " weights", gate.weights), input.back(), depth);

        // The result is dropped, but the call must stay ahead of the dereferences below, which
        // need the span to be present.
        RequireSpan(layer, name + " recurrent weights", gate.recweights);
        CheckRank(layer, "recurrent weights", gate.recweights->extent(), 2);
        CheckWeightsExtent(layer, *gate.recweights, 0, "output depth", depth);
        // The recurrent weights map the previous output to the next one, so both of their axes
        // have the output depth.
        CheckWeightsExtent(layer, *gate.recweights, 1, "output depth", depth);

        RequireSpan(layer, name + " bias", gate.bias);
        CheckRank(layer, "bias", gate.bias->extent(), 1);
        CheckWeightsExtent(layer, *gate.bias, 0, "output depth", depth);
    };
    // The order decides which gate is reported when several are wrong, since checking stops at the
    // first.
    checkGate(layer.state_gate, "state");
    checkGate(layer.forget_gate, "forget");
    checkGate(layer.control_gate, "control");
}

void ModelValidator::CheckRules(const Layers::RnnTransformation& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    CheckRank(layer, "input", input, 3);
    CheckRank(layer, "output", output, 3);
    CheckInputWeights(layer, RequireSpan(layer, "weights", layer.weights), input.back(), output.back());

    // The bias is compared by its total number of elements, so its rank is free, whereas a GRU
    // gate needs a bias of rank 1.
    const size_t biasSize = ElementCount(RequireSpan(layer, "bias", layer.bias));
    if (biasSize != output.back())
        Refuse(kMismatch, layer, ": bias size should equal output depth Bias size: ", biasSize,
               " Output depth: ", output.back());
    CheckActivationFunction(layer, "activation function", layer.activation);
}

} // namespace DnnValidation
