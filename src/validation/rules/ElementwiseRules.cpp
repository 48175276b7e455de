// The rules of inputs, constants and the layers that work element by element.
#include "core/network/ElementwiseLayers.h"
#include "validation/Checks.h"
#include "validation/ModelValidator.h"

namespace DnnValidation {

using DlSystem::DimString;
using DlSystem::OpType;
using DlSystem::ToCode;

// An input layer has no source to compare with, so only its parameters are checked. The tests
// using > depend on the order of the enumerators: one added after the named limit is refused until
// the limit moves.
void ModelValidator::CheckRules(const Layers::Input& layer)
{
    using DlSystem::InputParams::ColorSpace;

    if (layer.input_color_space > ColorSpace::Blob2d)
        Refuse(kInvalid, layer, "has invalid input color space ", ToCode(layer.input_color_space),
               " Supported color spaces are rgb, rgb32, rgba, nv21, bgr, 1d, 2d.");

    // The output allows fewer formats than the input. Formats such as nv21 and rgba can come in,
    // but must leave as one of these four.
    const ColorSpace output = layer.output_color_space;
    if (output != ColorSpace::Rgb && output != ColorSpace::Bgr && output != ColorSpace::Blob1d &&
        output != ColorSpace::Blob2d)
        Refuse(kInvalid, layer, ": invalid output color space", ToCode(output),
               " Supported color spaces are rgb, bgr, 1d, 2d.");

    if (layer.input_type > DlSystem::InputParams::InputType::Opaque)
        Refuse(kInvalid, layer, ": invalid input type", ToCode(layer.input_type),
               " Supported input types are default, image.");
}

// Any constant is well formed.
void ModelValidator::CheckRules(const Layers::Const& /*layer*/) {}

// No broadcasting takes place here: each input must have exactly the output's shape. Layers whose
// inputs differ in shape belong to ElementwiseBinaryOp.
void ModelValidator::CheckRules(const Layers::ElementwiseOp& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() < 2)
        Refuse(kInvalid, layer, ": at least two inputs required, have ", inputs.size());
    for (const DlSystem::BufferInfo* input : inputs)
        CheckDimsEqual(layer, input->name, input->dims, layer.GetName(), OutputDims(layer));

    // The limit follows the order of OpType, so the operations after Divide are refused as a
    // group.
    if (layer.op > OpType::Divide)
        Refuse(kUnsupported, layer, ": unsupported operation");
    // Addition takes one coefficient per input, so three inputs need three. For the other
    // operations the number of coefficients is not examined.
    if (layer.op == OpType::Add && layer.coeffs.size() != inputs.size())
        Refuse(kInvalid, layer, ": expected same number of coefficients as inputs");
    // Subtraction and division depend on the order of their operands and are limited to two. The
    // other accepted operations take two or more.
    if (layer.op == OpType::Subtract && inputs.size() != 2)
        Refuse(kInvalid, layer, ": element-wise subtraction expects only 2 inputs, has ", inputs.size());
    if (layer.op == OpType::Divide && inputs.size() != 2)
        Refuse(kInvalid, layer, ": element-wise division expects only 2 inputs, has ", inputs.size());
}

// The two inputs may differ in shape as long as they broadcast. Shapes {8, 16} and {8, 1}, for
// example, need an output of {8, 16}.
void ModelValidator::CheckRules(const Layers::ElementwiseBinaryOp& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kInvalid, layer, ": exactly two inputs required, have ", inputs.size());

    const Dims& a = inputs[0]->dims;
    const Dims& b = inputs[1]->dims;
    // This has to pass before BroadcastShape is asked for the common shape, which exists only for
    // compatible inputs.
    if (!DlSystem::AreBroadcastable(a, b))
        Refuse(kInvalid, layer, ": cannot broadcast input shapes ", DimString(a), " and ", DimString(b));
    const Dims& output = OutputDims(layer);
    const Dims expected = DlSystem::BroadcastShape(a, b);
    if (output != expected)
        Refuse(kInvalid, layer, ": has output shape ", DimString(output), " expected ", DimString(expected));

    // Min is excluded by name. The remaining operations are accepted up to Prelu in enumerator
    // order.
    if (layer.op == OpType::Min || layer.op > OpType::Prelu)
        Refuse(kInvalid, layer, ": unknown operation type");
}

void ModelValidator::CheckRules(const Layers::ElementwiseUnaryOp& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 1)
        Refuse(kInvalid, layer, ": only 1 input can be specified to op ", inputs.size());
    CheckDimsEqual(layer, inputs[0]->name, inputs[0]->dims, layer.GetName(), OutputDims(layer));
    if (layer.op > DlSystem::UnaryOpType::Abs)
        Refuse(kUnsupported, layer, ": unsupported operation");
}

void ModelValidator::CheckRules(const Layers::Neuron& layer)
{
    CheckShapeKept(layer);
    CheckActivationFunction(layer, "activation function", layer.activation);
}

// The slopes are held in biases, one for each entry of the last axis. An input of {1, 56, 56, 64}
// needs 64 of them. They are counted in total, so their own shape is free.
void ModelValidator::CheckRules(const Layers::Prelu& layer)
{
    const Dims& input = CheckShapeKept(layer);
    const size_t slopes = ElementCount(RequireSpan(layer, "bias", layer.biases));
    // This guards the back() calls below against an input without dimensions.
    CheckMinimumRank(layer, "input", input, 1);
    if (slopes != input.back())
        Refuse(kMismatch, layer, " bias size should equal input depth Bias size: ", slopes,
               "Input depth: ", input.back());
}

// Only the shape is constrained; the parameters of the power are not examined.
void ModelValidator::CheckRules(const Layers::Power& layer)
{
    CheckShapeKept(layer);
}

void ModelValidator::CheckRules(const Layers::Dropout& layer)
{
    CheckShapeKept(layer);
}

// Only the shapes are compared, not the element types.
void ModelValidator::CheckRules(const Layers::Cast& layer)
{
    CheckShapeKept(layer);
}

} // namespace DnnValidation
