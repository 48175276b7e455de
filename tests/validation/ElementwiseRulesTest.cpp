/*
 * Checks the validator's rules for source layers, for arithmetic on one or more inputs, and for
 * layers whose output has the shape of their input. Records go through ExpectRules, directly or by
 * way of ExpectShapeKept, which supplies a common base and one extra row. The expected texts are
 * matched letter by letter, so odd spacing in them has to follow the messages. Rows with code 802
 * are otherwise well-formed records that exceed a limit of the GPU, so the general rules must let
 * them by first.
 */
#include "RuleTable.h"

namespace test {
namespace {

using InputParams::ColorSpace;

// Runs the rows on a shared 1x4x4x8 base and adds the case of an output with another depth. The
// base sets no field of the record, so a layer with mandatory parameters needs them in each row
// that is to pass. The rows are taken by value because one is appended.
template <typename Layer>
void ExpectShapeKept(std::vector<Row<Layer>> rows)
{
    // The parameters are still at their defaults here, which for Prelu, ChannelShuffle and
    // SubtractMean are refused by themselves with 1002. Expecting 1004 thus also pins the order:
    // shapes are compared before parameters. The trace of a failure gives this line whatever the
    // layer, so the test's own output has to tell which one it was.
    rows.push_back({WITH(out[0][3] = 9), 1004, "between input {1, 4, 4, 8} and output {1, 4, 4, 9}"});
    ExpectRules<Layer>(WITH(in = out = {{1, 4, 4, 8}}), rows);
}

// clang-format off
TEST(ElementwiseRules, Sources)
{
    // A constant is not held to the image size limit that refuses an oversized Input.
    ExpectRules<Const>(WITH(out = {{100000, 100000, 3}}), {{WITH(), kPasses}});
    ExpectRules<Input>(WITH(out = {{1, 4, 4, 3}}), {
        {WITH(l.input_color_space = ColorSpace::Nv21, l.input_type = BufferType::Opaque), kPasses},
        {WITH(out = {{100000}}), kPasses}, // wraps over several rows
        {WITH(l.input_color_space = ColorSpace{7}), 1002, "Layer Lhas invalid input color space 7 Supported"},
        {WITH(l.output_color_space = ColorSpace::Rgba), 1002, ": invalid output color space2 Supported"},
        {WITH(l.input_type = BufferType{3}), 1002, ": invalid input type3 Supported"},
    });
}

TEST(ElementwiseRules, Arithmetic)
{
    // One coefficient per input is required for the default operation but not for Max, which
    // passes with five inputs and two coefficients. Nothing is broadcast: {1, 4} against {2, 4} is
    // a mismatch. Three inputs to Divide answer 1002, not 802, so the count is checked before the
    // GPU's refusal.
    ExpectRules<ElementwiseOp>(WITH(in = {{2, 4}, {2, 4}}, out = {{2, 4}}, l.coeffs = {1, 1}), {
        {WITH(), kPasses},
        {WITH(in.assign(5, in[0]), l.op = OpType::Max), kPasses},
        {WITH(in.pop_back()), 1002, ": at least two inputs required, have 1"},
        {WITH(in[1] = {1, 4}), 1004, ": dimensions mismatch between in1 {1, 4} and L {2, 4}"},
        {WITH(l.op = OpType::Min), 1001, ": unsupported operation"},
        {WITH(in.push_back(in[0])), 1002, ": expected same number of coefficients as inputs"},
        {WITH(in.push_back(in[0]), l.op = OpType::Subtract), 1002, "subtraction expects only 2 inputs, has 3"},
        {WITH(in.push_back(in[0]), l.op = OpType::Divide), 1002, "division expects only 2 inputs, has 3"},
        {WITH(l.op = OpType::Divide), 802, ": GPU does not support elementwise division"},
    });
    // Shapes are broadcast from the last dimension backwards: {2, 1, 3} with {4, 1} gives 3 from 3
    // and 1, 4 from 1 and 4, then 2, so {2, 4, 3}. {3} and {5} fail since neither is 1. The rank 5
    // row still broadcasts with {4, 1}, which leaves only the GPU's rank limit to refuse it.
    ExpectRules<ElementwiseBinaryOp>(WITH(in = {{2, 1, 3}, {4, 1}}, out = {{2, 4, 3}}), {
        {WITH(l.op = OpType::Prelu), kPasses},
        {WITH(in.pop_back()), 1002, ": exactly two inputs required, have 1"},
        {WITH(in = {{3}, {5}}, out = {{5}}), 1002, ": cannot broadcast input shapes {3} and {5}"},
        {WITH(out = {{2, 1, 3}}), 1002, ": has output shape {2, 1, 3} expected {2, 4, 3}"},
        {WITH(l.op = OpType::Min), 1002, ": unknown operation type"},
        {WITH(l.op = OpType{7}), 1002, ": unknown operation type"},
        {WITH(in[0] = out[0] = {1, 1, 2, 4, 3}), 802, "binary operations of rank higher than 4"},
    });
    // {16} has as many elements as {1, 2, 2, 4}, yet it is refused: the shapes must agree, not
    // just the element counts.
    ExpectRules<ElementwiseUnaryOp>(WITH(in = out = {{1, 2, 2, 4}}), {
        {WITH(l.op = UnaryOpType::Abs), kPasses},
        {WITH(in.push_back({1})), 1002, ": only 1 input can be specified to op 2"},
        {WITH(out = {{16}}), 1004, "between in0 {1, 2, 2, 4} and L {16}"},
        {WITH(l.op = UnaryOpType{9}), 1001, ": unsupported operation"},
        {WITH(in = out = {{1, 1, 1, 1, 1}}), 802, "unary operations of rank higher than 4"},
    });
}

TEST(ElementwiseRules, LayersThatKeepTheShape)
{
    ExpectShapeKept<Dropout>({{WITH(), kPasses}});
    ExpectShapeKept<SoftMax>({{WITH(), kPasses}});
    ExpectShapeKept<Cast>({{WITH(), 1000, "of type Cast"}});
    ExpectShapeKept<Neuron>({
        {WITH(l.activation.type = ActivationFunction::ActFunc::Reserved), kPasses},
        {WITH(in = out = {{1, 4, 10000, 16}}), kPasses}, // a row wider than the image
        {WITH(l.activation.type = ActivationFunction::ActFunc{6}), 1002, ": activation function refers to invalid function6"},
    });
    // Negative zero compares equal to zero, so it must be refused like zero.
    ExpectShapeKept<Power>({
        {WITH(l.parms.power = 0.5F), kPasses},
        {WITH(l.parms.power = -0.0F), 802, ": power must be non-zero."},
    });
    // One bias is needed per channel, so 8. A shape without dimensions counts as one element, the
    // empty product, hence "Bias size: 1". {Dims()} is a list with one empty shape; there is no
    // last dimension to take a depth from, so the rank rule has to answer first.
    ExpectShapeKept<Prelu>({
        {WITH(l.biases = Shaped({8})), kPasses},
        {WITH(), 1002, ": parameter bias is null"},
        {WITH(l.biases = Shaped({})), 1004, "Layer L bias size should equal input depth Bias size: 1Input depth: 8"},
        {WITH(l.biases = Shaped({1}), in = out = {Dims()}), 1002, "(0), expected minimum 1"},
    });
    ExpectShapeKept<L2Norm>({
        {WITH(), kPasses},
        {WITH(in = out = {{4, 4, 8}}), 1002, "(3), expected 4"},
    });
    // An input of {4, 8} against the rank 4 output fails the shape comparison first; for LRN
    // below, the same edit meets the minimum rank first.
    ExpectShapeKept<CMRN>({
        {WITH(l.size = 5), kPasses},
        {WITH(l.size = 4), 802, ": window size must be odd"},
        {WITH(in = {{4, 8}}), 1004, ": dimensions mismatch"},
        {WITH(in = out = {{4, 8}}), 1002, "expected minimum 3"},
    });
    ExpectShapeKept<LRN>({
        {WITH(l.size = 5), kPasses},
        {WITH(l.size = 4), 802, ": window size must be odd"},
        {WITH(in = {{4, 8}}), 1002, "expected minimum 3"},
    });
    // The default of 0 groups must be caught before the divisibility check, which would otherwise
    // divide by zero. 8 channels split into 2 groups but not into 5.
    ExpectShapeKept<ChannelShuffle>({
        {WITH(l.parms.groups = 2), kPasses},
        {WITH(), 1002, "Layer L groups cannot be 0"},
        {WITH(l.parms.groups = 5), 1002, "Layer L channels 8 not divisible by groups 5"},
        {WITH(l.parms = {2, ChannelShuffleParms::ShuffleType{1}}), 802, ": Undefined ShuffleType."},
    });
    // The mean is matched with the trailing dimensions of the input, so {4, 8} fits {1, 4, 4, 8}
    // and {3, 8} does not.
    ExpectShapeKept<SubtractMean>({
        {WITH(l.mean_data = Shaped({4, 8})), kPasses},
        {WITH(), 1002, ": parameter mean data is null"},
        {WITH(l.mean_data = Shaped({1, 1, 4, 4, 8})), 1002, "(4), expected minimum 5"},
        {WITH(l.mean_data = Shaped({3, 8})), 1004, "between input {4, 8} and mean data {3, 8}"},
        {WITH(l.mean_data = Shaped({8}), in = out = {{4, 8}}), 802, ": input tensor must have rank 3 or greater"},
    });
    // Weights of {4, 4} cover the 2 axes from axis 1. A second input replaces them, and num_axes
    // is then ignored, even at 9. With INT32_MAX, axis + num_axes would overflow an int, so the
    // bound must be checked without that sum wrapping. Three axes from axis 1 still fit rank 4 (1
    // + 3 = 4), which leaves the weights' rank of 2 to refuse them.
    ExpectRules<Scale>(WITH(in = out = {{1, 4, 4, 8}}, l.weights = Shaped({4, 4}), l.axis = 1, l.num_axes = 2), {
        {WITH(), 1000, "of type Scale"},
        {WITH(in.push_back({4, 4, 8}), l.weights = nullptr, l.num_axes = 9), 1000, "of type Scale"},
        {WITH(in = {}), 1002, ": requires at least one input"},
        {WITH(l.weights = nullptr), 1002, ": parameter weights is null"},
        {WITH(l.axis = -1), 1002, ": axis -1 needs to be greater than or equal to 0."},
        {WITH(l.num_axes = 0), 1002, ": num_axes 0 needs to be greater than 0."},
        {WITH(l.axis = 4), 1002, ": cannot access axis 4 with input rank 4."},
        {WITH(l.num_axes = INT32_MAX), 1002, ": cannot access axis 1 with num_axes 2147483647 with input rank 4."},
        {WITH(l.num_axes = 3), 1002, ": scales dim count 2 is invalid with num_axes 3."},
    });
}
// clang-format on

} // namespace
} // namespace test
