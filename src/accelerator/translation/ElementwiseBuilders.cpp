// Arithmetic between tensors, unary functions and activations.
#include "accelerator/translation/Builder.h"

namespace mvx::velto::gpu {
namespace {

using DlSystem::ActivationFunction;
using DlSystem::OpType;
using DlSystem::UnaryOpType;
using ActFunc = ActivationFunction::ActFunc;

// The values count from 0 to 3 and are compared with the number read from the graph, so the order
// of the names must not change.
enum FusedActivation : int32_t { kFusedNone, kFusedRelu, kFusedRelu1, kFusedRelu6 };

// Checks the two operands of a binary operation and the shape of its result: {1, 3} with {2, 1}
// must give {2, 3}. The shapes are tested before BroadcastShape combines them. `builder` is the
// name under which a failure is reported.
void ExpectBroadcast(const PseudoOperation& op, const char* builder)
{
    Require(op.inputType(0) == op.inputType(1), "op.inputType(0) == op.inputType(1)", builder);
    Require(DlSystem::AreBroadcastable(op.inputShape(0), op.inputShape(1)), "input shapes can be broadcast", builder);
    op.expectOutput(DlSystem::BroadcastShape(op.inputShape(0), op.inputShape(1)));
}

} // namespace

OSL GraphTranslation::broadcastOp(PseudoOperation& op, NetworkDescriptor& net, const std::string& prefix, OpType opType)
{
    // The same name serves the layer and its output buffer, as it does for the other layers built
    // in this file.
    const std::string name = createName(prefix);
    ExpectBroadcast(op, __func__);
    return appendOp(std::make_unique<Layers::ElementwiseBinaryOp>(
                        name, op.outputShape(0), nextId(), getInputName(op, 0), getInputName(op, 1), name, opType),
                    net, op);
}

OSL GraphTranslation::add(PseudoOperation& op, NetworkDescriptor& net)
{
    RejectIntegerInput(op);
    // The sum has to be in the network before its activation, because addFusedActivation looks for
    // the operand's buffer at the end of the list. Any level other than SUPPORTED becomes a
    // refusal here.
    const OSL level = attempt(op, net, [&] { return broadcastOp(op, net, "broadcast_add", OpType::Add); });
    Require(level == OSL::SUPPORTED,
            "broadcastOp(op, net, \"broadcast_add\", DlSystem::OpType::SUM) == OSL::SUPPORTED");
    // The form with two inputs carries no activation code.
    if (op.inputCount() < 3)
        return OSL::SUPPORTED;
    REQUIRE(op.checkStaticInput(2));
    return addFusedActivation(op.outputId(0), net, op.getIntParam(2));
}

// This layer does not broadcast, so the validator goes on to demand equal shapes.
OSL GraphTranslation::elementwise(PseudoOperation& op, NetworkDescriptor& net, const char* prefix, OpType opType)
{
    // Input 2 is the activation code, which appendActivated takes from that index; just the first
    // two inputs are named as tensors. The prefix is also passed as the builder's name, so that
    // failures are reported under "mul" or "sub".
    Require(op.checkStaticInput(2), "op.checkStaticInput(2)", prefix);
    RejectIntegerInput(op, prefix);
    ExpectBroadcast(op, prefix);
    const std::string name = createName(prefix);
    return appendActivated(std::make_unique<Layers::ElementwiseOp>(name, op.outputShape(0), nextId(),
                                                                   getInputNames(op, 2), name, opType,
                                                                   std::vector<float>()),
                           net, op, 2);
}

OSL GraphTranslation::mul(PseudoOperation& op, NetworkDescriptor& net)
{
    return elementwise(op, net, "mul", OpType::Multiply);
}

OSL GraphTranslation::sub(PseudoOperation& op, NetworkDescriptor& net)
{
    return elementwise(op, net, "sub", OpType::Subtract);
}

OSL GraphTranslation::max(PseudoOperation& op, NetworkDescriptor& net)
{
    RejectIntegerInput(op);
    return broadcastOp(op, net, "broadcast_max", OpType::Max);
}

OSL GraphTranslation::min(PseudoOperation& op, NetworkDescriptor& net)
{
    return broadcastOp(op, net, "broadcast_min", OpType::Min);
}

OSL GraphTranslation::broadcastPrelu(PseudoOperation& op, NetworkDescriptor& net)
{
    RejectIntegerInput(op);
    // A constant slope has no layer that produces it, so it is added to the network as a constant
    // first. This must happen before broadcastOp, which asks for the name of input 1. A slope
    // computed by another operation skips this step.
    if (op.checkStaticInput(1)) {
        const std::string name = createName("alpha");
        SpanPtr alpha = op.getTensorParam(1, m_SupportCheck, Permute::None);
        REQUIRE(alpha.get() != nullptr);
        appendConst(name, std::move(alpha), net, op, 1);
    }
    return broadcastOp(op, net, "broadcast_prelu", OpType::Prelu);
}

// Shared by the activations that are operations of their own; the output keeps the input's shape.
// Callers may pass a bare ActFunc, which converts to an ActivationFunction, or a braced list whose
// last two values are the clamp's bounds.
OSL GraphTranslation::neuron(PseudoOperation& op, NetworkDescriptor& net, const char* prefix,
                             const ActivationFunction& function)
{
    RejectIntegerInput(op, prefix);
    op.expectOutput(op.inputShape(0));
    auto layer = makeLayer<Layers::Neuron>(op, prefix);
    layer->activation = function;
    return appendOp(std::move(layer), net, op);
}

OSL GraphTranslation::relu(PseudoOperation& op, NetworkDescriptor& net)
{
    return neuron(op, net, "relu", ActFunc::Relu);
}

OSL GraphTranslation::clamp(PseudoOperation& op, NetworkDescriptor& net, float lower, float upper)
{
    // RELU1 gets here with the bounds -1 and 1, RELU6 with 0 and 6.
    return neuron(op, net, "relu_clamp", {ActFunc::Clamp, 0.0F, 0.0F, lower, upper});
}

OSL GraphTranslation::logistic(PseudoOperation& op, NetworkDescriptor& net)
{
    return neuron(op, net, "logistic", ActFunc::Logistic);
}

OSL GraphTranslation::tanh(PseudoOperation& op, NetworkDescriptor& net)
{
    return neuron(op, net, "tanh", ActFunc::Tanh);
}

OSL GraphTranslation::unary(PseudoOperation& op, NetworkDescriptor& net, const char* prefix, UnaryOpType function)
{
    // Floor is refused on half-precision input, while the other functions accept it.
    if (function == UnaryOpType::Floor)
        Require(op.inputType(0) != OperandType::TENSOR_FP16, "!(op.inputType(0) == OperandType::TENSOR_FP16)", prefix);
    // Negation is the one function here that lets 32-bit integers through.
    if (function != UnaryOpType::Neg)
        RejectIntegerInput(op, prefix);
    op.expectOutput(op.inputShape(0));
    auto layer = makeLayer<Layers::ElementwiseUnaryOp>(op, prefix);
    layer->op = function;
    return appendOp(std::move(layer), net, op);
}

OSL GraphTranslation::cast(PseudoOperation& op, NetworkDescriptor& net)
{
    // The type is passed along with the shape because a cast may change it; the other builders
    // here give the shape alone. The output's own type then decides the layer's precision.
    op.expectOutput(0, op.inputShape(0), op.outputType(0));
    auto layer = makeLayer<Layers::Cast>(op, "cast");
    layer->precision = operand_type_to_precision(op.outputType(0));
    return appendOp(std::move(layer), net, op);
}

// Adds the activation as a separate layer behind the one that produced the operand, then moves the
// operand's name to the new output. A buffer "x" is followed by "x.act", and operations translated
// later read the activated values without knowing of the extra layer. It must run straight after
// the operand's layer is appended.
OSL GraphTranslation::addFusedActivation(OperandId operand, NetworkDescriptor& net, int32_t code)
{
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Adding fused activation %d for operand id %u", code, operand);
    ActivationFunction function;
    switch (code) {
    // Leaves the operand's name as it is, since no layer is added.
    case kFusedNone: return OSL::SUPPORTED;
    case kFusedRelu: function = ActFunc::Relu; break;
    case kFusedRelu1: function = {ActFunc::Clamp, 1.0F, 1.0F, -1.0F, 1.0F}; break;
    case kFusedRelu6: function = {ActFunc::Clamp, 1.0F, 1.0F, 0.0F, 6.0F}; break;
    // An unknown code is answered with a level, not a refusal, so the caller must pass the result
    // on.
    default: DEBUG_LOG(VELTO_GPU, DEBUG1, "Unsupported activation function %d", code); return OSL::UNSUPPORTED_OPERAND;
    }

    // The operand's record has only just been appended, so its buffer needs no search.
    const std::vector<DlSystem::BufferInfo>& buffers = net.GetBufferInfos();
    REQUIRE(!buffers.empty() && buffers.back().name == getName(operand));
    // A copy, not a reference: appending to the buffer list below may reallocate it and leave a
    // reference dangling.
    const DlSystem::BufferInfo input = buffers.back();

    const std::string name = input.name + ".act";
    auto layer = std::make_unique<Layers::Neuron>(name, input.dims, nextId(), input.name, name);
    layer->activation = function;
    net.PushLayer(std::move(layer));
    net.AppendBufferInfo({name, input.dims, input.precision});
    // Comes last, because the check above needs getName to give the operand's old name.
    assignName(operand, name);
    return OSL::SUPPORTED;
}

} // namespace mvx::velto::gpu
