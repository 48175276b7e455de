/*
 * Feeds single operations to the graph translation and compares the outcome with tables of
 * expected text. An OperationSpec holds the kind, inputs and outputs of one operation, and
 * ToGraph() makes a graph of it. Translated() runs the creation pass and describes the resulting
 * records or says "refused"; SupportLevels() runs the pass that only asks what is supported. The
 * named specs are valid samples, from which the refused cases are made by changing one operand or
 * two. A further test damages every accepted operation systematically, and the last one calls
 * builders directly.
 */
#include "accelerator/Operations.h"
#include "accelerator/PseudoGraph.h"
#include "accelerator/Refusal.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <climits>

namespace test {
namespace {

using testing::HasSubstr;
using testing::Not;

// Codes for implicit padding. Where they are missing, an operation lists its four paddings
// instead, in the order left, right, top, bottom.
constexpr int kSame = 1;
constexpr int kValid = 2;

// clang-format off
const Arg kX = T({2, 3});
// Batch, height, width, channels. The records print the width first, so sizes appear there in the
// opposite order.
const Arg kImage = T({1, 6, 8, 2});
// Four outputs, height 2, width 3 and two input channels. The translation moves the outputs to the
// end, so the records show the weights as {2, 3, 2, 4}.
const Arg kFilter = W({4, 2, 3, 2});
// For a depthwise filter the last dimension counts the outputs: two image channels with multiplier
// 1, or one channel with multiplier 2.
const Arg kDepthwiseFilter = W({1, 2, 3, 2});

// The shape {3} is broadcast to {2, 3}. The final 3 is the fused activation, a clamp to 0 to 6.
const OperationSpec kAdd = {Op::ADD, {kX, T({3}), 3}, {kX}};
// Strides, activation and layout flag follow the padding code, then the dilation across and down.
// With the same padding and a stride of 1, height and width stay 6 and 8; the channels become the
// filter's 4.
const OperationSpec kConv = {Op::CONV_2D, {kImage, kFilter, W({4}), kSame, 1, 1, 0, false, 2, 4}, {T({1, 6, 8, 4})}};
// Padding 1 and 1 across and 2 and 2 down, strides 2 and 1. The width is (8 + 2 - 3) / 2 + 1 = 4,
// rounded down, and the height is (6 + 4 - 2) / 1 + 1 = 9.
const OperationSpec kExplicitConv = {Op::CONV_2D, {kImage, kFilter, W({4}), 1, 1, 2, 2, 2, 1, 0}, {T({1, 9, 4, 4})}};
// Strides 1 across and 2 down, then multiplier 1 and no activation. Without padding the height is
// (6 - 2) / 2 + 1 = 3 and the width is 8 - 3 + 1 = 6.
const OperationSpec kDepthwise = {Op::DEPTHWISE_CONV_2D, {kImage, kDepthwiseFilter, W({2}), kValid, 1, 2, 1, 0}, {T({1, 3, 6, 2})}};
// The window, 2 wide and 3 high, comes after the strides 2 and 1. The width is (8 + 2 - 2) / 2 + 1
// = 5 and the height is 6 + 4 - 3 + 1 = 8. In the record, pooling padding is negative: 1 and 2
// become -1x-2.
const OperationSpec kPool = {Op::AVERAGE_POOL_2D, {kImage, 1, 1, 2, 2, 2, 1, 2, 3, 0, false}, {T({1, 8, 5, 2})}};
// Takes the new width before the new height. The record holds factors: 16 / 8 = 2 and 3 / 6 = 0.5.
const OperationSpec kResize = {Op::RESIZE_BILINEAR, {kImage, 16, 3, false, false, false}, {T({1, 3, 16, 2})}};
// The -1 stands for whatever is left over: 24 elements / 2 = 12.
const OperationSpec kReshape = {Op::RESHAPE, {T({2, 3, 4}), Ints({2, -1})}, {T({2, 12})}};
const OperationSpec kTranspose = {Op::TRANSPOSE, {T({2, 3, 4}), Ints({1, 2, 0})}, {T({3, 4, 2})}};
// W fills constants with 1, 2, 3 and so on, so the paddings are 1 and 2 for the rows, 3 and 4 for
// the columns. That gives 1 + 2 + 2 = 5 and 3 + 3 + 4 = 10.
const OperationSpec kPad = {Op::PAD, {kX, W({2, 2}, kInt)}, {T({5, 10})}};
// A negative axis counts from the end, so -2 means axis 1 of three. Its 6 elements make three
// pieces of 2, and the record lists only the inner cuts at 2 and 4.
const OperationSpec kSplit = {Op::SPLIT, {T({1, 6, 4}), -2, 3}, {T({1, 2, 4}), T({1, 2, 4}), T({1, 2, 4})}};
const OperationSpec kTile = {Op::TILE, {kX, Ints({2, 1})}, {T({4, 3})}};
const OperationSpec kConcat = {Op::CONCATENATION, {kX, T({2, 5}), 1}, {T({2, 8})}};
// Passes beta as a half-precision scalar. It has to be 1, as the refused cases show.
const OperationSpec kSoftmax = {Op::SOFTMAX, {kImage, Arg(Arg::Constant, OperandType::FLOAT16, {}, {1}), 3}, {kImage}};
// The radius 2 becomes a window of 2 * 2 + 1 = 5 in the record.
const OperationSpec kLrn = {Op::LOCAL_RESPONSE_NORMALIZATION, {kImage, 2, 9.0F, 4.0F, 0.5F, -1}, {kImage}};
const OperationSpec kArgMin = {Op::ARGMIN, {kX, -1}, {T({2}, kInt)}};
const OperationSpec kTopk = {Op::TOPK_V2, {kX, 2}, {T({2, 2}), T({2, 2}, kInt)}};
// Five regions with four coordinates each. The operands give height before width, while the record
// turns each pair round: size 3x2, ratio 5x4, samples 7x6.
const OperationSpec kRoi = {Op::ROI_ALIGN, {kImage, T({1, 5, 4}), T({5}, kInt), 2, 3, 4.0F, 5.0F, 6, 7, false}, {T({5, 2, 3, 2})}};
const OperationSpec kDense = {Op::FULLY_CONNECTED, {kX, W({2, 3}), W({2}), 0}, {T({2, 2})}};
const OperationSpec kDequantize = {Op::DEQUANTIZE, {W({2}, kQuant)}, {T({2})}};

// Each spec stands with the description of all its records, separated by semicolons. A fused
// activation appears as a Neuron record of its own, named after the operation with ".act" and
// reading its output; code 0 adds none. The max pooling needs 3 * 2 + 3 - 8 = 1 column of padding,
// of which 0 go left, and 5 + 5 - 6 = 4 rows, of which 2 go on top, hence 0x-2. The LSTM's norm
// weights 1 to 8 are recorded with the last two pairs swapped.
const std::pair<OperationSpec, const char*> kAccepted[] = {
    {kAdd, "ElementwiseBinaryOp broadcast_add0(input0,input1) {2,3} op0; Neuron broadcast_add0.act(broadcast_add0) {2,3} f4 1,1,0,6"},
    {{Op::ADD, {kX, kX}, {kX}}, "ElementwiseBinaryOp broadcast_add0(input0,input1) {2,3} op0"},
    {{Op::MUL, {kX, kX, 2}, {kX}}, "ElementwiseOp mul0(input0,input1) {2,3} op1; Neuron mul0.act(mul0) {2,3} f4 1,1,-1,1"},
    {{Op::SUB, {kX, kX, 1}, {kX}}, "ElementwiseOp sub0(input0,input1) {2,3} op3; Neuron sub0.act(sub0) {2,3} f1 1,1,0,0"},
    {{Op::MAXIMUM, {T({2, 1}), T({3})}, {kX}}, "ElementwiseBinaryOp broadcast_max0(input0,input1) {2,3} op2"},
    {{Op::MINIMUM, {kX, kX}, {kX}}, "ElementwiseBinaryOp broadcast_min0(input0,input1) {2,3} op5"},
    {{Op::PRELU, {kX, W({1, 3})}, {kX}}, "Const alpha0() {1,3} 1x3:1,2,3; ElementwiseBinaryOp broadcast_prelu0(input0,alpha0) {2,3} op6"},
    {{Op::RELU, {kX}, {kX}}, "Neuron relu0(input0) {2,3} f1 1,1,0,0"},
    {{Op::RELU1, {kX}, {kX}}, "Neuron relu_clamp0(input0) {2,3} f4 0,0,-1,1"},
    {{Op::RELU6, {kX}, {kX}}, "Neuron relu_clamp0(input0) {2,3} f4 0,0,0,6"},
    {{Op::LOGISTIC, {kX}, {kX}}, "Neuron logistic0(input0) {2,3} f3 1,0,0,0"},
    {{Op::TANH, {kX}, {kX}}, "Neuron tanh0(input0) {2,3} f2 1,1,0,0"},
    {{Op::SQRT, {kX}, {kX}}, "ElementwiseUnaryOp sqrt0(input0) {2,3} op1"},
    {{Op::NEG, {T({2}, kInt)}, {T({2}, kInt)}}, "ElementwiseUnaryOp neg0(input0) {2} op2"},
    {{Op::RSQRT, {kX}, {kX}}, "ElementwiseUnaryOp rsqrt0(input0) {2,3} op3"},
    {{Op::EXP, {kX}, {kX}}, "ElementwiseUnaryOp exp0(input0) {2,3} op4"},
    {{Op::FLOOR, {kX}, {kX}}, "ElementwiseUnaryOp floor0(input0) {2,3} op5"},
    {{Op::SIN, {kX}, {kX}}, "ElementwiseUnaryOp sin0(input0) {2,3} op6"},
    {{Op::LOG, {kX}, {kX}}, "ElementwiseUnaryOp log0(input0) {2,3} op7"},
    {{Op::ABS, {kX}, {kX}}, "ElementwiseUnaryOp abs0(input0) {2,3} op8"},
    {{Op::CAST, {kX}, {T({2, 3}, kHalf)}}, "Cast cast0(input0) {2,3} bytes 2"},

    {kReshape, "Reshape reshape0(input0) {2,12}"},
    {{Op::SQUEEZE, {T({1, 1, 8}), Omitted({0}, kInt)}, {T({8})}}, "Reshape squeeze0(input0) {8}"},
    {kTranspose, "Permute transpose0(input0) {3,4,2} 1,2,0"},
    {{Op::TRANSPOSE, {T({2, 3, 4}), Omitted({3}, kInt)}, {T({4, 3, 2})}}, "Permute transpose0(input0) {4,3,2} 2,1,0"},
    {kPad, "Pad pad0(input0) {5,10} 1+2 3+4"},
    {kSplit, "Slice split0(input0) {1,2,4} axis 1 at 2,4 to split0,split1,split2"},
    {kTile, "Tile tile0(input0) {4,3} 2,1"},
    {kConcat, "Concat concat0(input0,input1) {2,8} axis 1"},
    {kResize, "Scaling resise_bilinear0(input0) {1,3,16,2} 2x0.5"},

    {kPool, "Pooling pool0(input0) {1,8,5,2} t1 size 2x3 stride 2x1 pad -1x-2 s4"},
    {{Op::MAX_POOL_2D, {kImage, kSame, 2, 1, 3, 5, 1}, {T({1, 6, 4, 2})}},
     "Pooling pool0(input0) {1,6,4,2} t0 size 3x5 stride 2x1 pad 0x-2 s3; Neuron pool0.act(pool0) {1,6,4,2} f1 1,1,0,0"},
    {{Op::L2_POOL_2D, {kImage, kValid, 1, 1, 8, 6, 0}, {T({1, 1, 1, 2})}}, "Pooling pool0(input0) {1,1,1,2} t3 size 8x6 stride 1x1 pad 0x0 s2"},
    {kSoftmax, "SoftMax softmax0(input0) {1,6,8,2} axis 3"},
    {{Op::L2_NORMALIZATION, {kImage}, {kImage}}, "L2Norm l2norm0(input0) {1,6,8,2}"},
    {kLrn, "CMRN lrn0(input0) {1,6,8,2} size 5 k 9 alpha 4 beta 0.5"},
    {kArgMin, "ArgMax argmin0(input0) {2} axis 1 op0"},
    {{Op::ARGMAX, {kX, 0}, {T({3}, kInt)}}, "ArgMax argmax0(input0) {3} axis 0 op1"},
    {kTopk, "Topk topk0(input0) {2,2} k 2 to topk_value,topk_index"},
    {kRoi, "RoiAlign roi0(input0,input1,input2) {5,2,3,2} size 3x2 ratio 5x4 samples 7x6"},

    // The same padding of a dilated filter: (3 - 1) * 2 / 2 across, (2 - 1) * 4 / 2 down.
    {kConv, "Convolutional conv0(input0) {1,6,8,4} size 3x2 stride 1x1 pad 2x2 s3 dilation 2x4 groups 1 depth 4 {2, 3, 2, 4}"},
    {kExplicitConv, "Convolutional conv0(input0) {1,9,4,4} size 3x2 stride 2x1 pad 1x2 s4 dilation 1x1 groups 1 depth 4 {2, 3, 2, 4}"},
    {{Op::CONV_2D, {kImage, kFilter, W({4}), 0, 1, 1, 1}, {T({1, 5, 6, 4})}},
     "Convolutional conv0(input0) {1,5,6,4} size 3x2 stride 1x1 pad 0x0 s4 dilation 1x1 groups 1 depth 4 {2, 3, 2, 4}; "
     "Neuron conv0.act(conv0) {1,5,6,4} f1 1,1,0,0"},
    {{Op::CONV_2D, {kImage, kFilter, W({4}), 0, 0, 0, 0, 1, 1, 0, false, 3, 2}, {T({1, 4, 2, 4})}},
     "Convolutional conv0(input0) {1,4,2,4} size 3x2 stride 1x1 pad 0x0 s4 dilation 3x2 groups 1 depth 4 {2, 3, 2, 4}"},
    {kDepthwise, "Convolutional depthwise_conv0(input0) {1,3,6,2} size 3x2 stride 1x2 pad 0x0 s2 dilation 1x1 groups 2 depth 2 {2, 3, 1, 2}"},
    {{Op::DEPTHWISE_CONV_2D, {T({1, 6, 8, 1}), kDepthwiseFilter, W({2}), 1, 1, 0, 0, 1, 1, 2, 0}, {T({1, 5, 8, 2})}},
     "Convolutional depthwise_conv0(input0) {1,5,8,2} size 3x2 stride 1x1 pad 1x0 s4 dilation 1x1 groups 1 depth 2 {2, 3, 1, 2}"},
    {{Op::DEPTHWISE_CONV_2D, {kImage, kDepthwiseFilter, W({2}), kSame, 1, 1, 1, 0, false, 2, 1}, {kImage}},
     "Convolutional depthwise_conv0(input0) {1,6,8,2} size 3x2 stride 1x1 pad 2x0 s3 dilation 2x1 groups 2 depth 2 {2, 3, 1, 2}"},
    {kDense, "FullyConnected fully_connected0(input0) {2,2} axis 1 2x3:1,2,3,4,5,6 2:1,2"},
    {kDequantize, "Const const0() {2} 2:0,0"},

    {Lstm(), "LSTM LSTM0(input0,input2,input1) {1,2} norm none"},
    {Lstm(true, {Omitted(), Omitted({}), Omitted({2}), Omitted()}), "LSTM LSTM0(input0,input2,input1) {1,3} norm none"},
    {Lstm(false, {W({2}, kFloat, 1), W({2}, kFloat, 3), W({2}, kFloat, 5), W({2}, kFloat, 7)}),
     "LSTM LSTM0(input0,input2,input1) {1,2} norm 8:1,2,3,4,7,8,5,6"},
};

struct RefusedCase {
    OperationSpec operation;
    // Only part of the logged text, often the condition that failed, so rewording an assertion in
    // a builder can break a case here.
    const char* reason;
    // The level expected from the support pass. Most refusals concern the operation as a whole;
    // the others name kOperand.
    OSL level = OSL::UNSUPPORTED;
};

constexpr OSL kOperand = OSL::UNSUPPORTED_OPERAND;
constexpr const char* kNoIntegers = "assert !(op.inputType(0) == OperandType::TENSOR_INT32) failed";
const Arg kIntX = T({2, 3}, kInt);
// An integer whose value is known only at execution, for parameters that must be constant.
const Arg kRuntimeInt = T({}, OperandType::INT32);

// With() returns a changed copy, as the samples are const; its index counts the inputs from 0.
// Many cases sit just past a limit. kTopk asks for 4 of 3 values, and kRoi offers 4 * 4 = 16
// coordinates instead of 20. kPool gets paddings 1 and 2 left and right, which must be equal, or a
// window height of 2, which its padding of 2 must stay below. For kConv, the dilation of 32767
// stretches a height of 2 to 32768. The shape {65536, 65536} has 2^32 elements, one more than 32
// bits can count.
const RefusedCase kRefused[] = {
    {{Op::DEPTH_TO_SPACE, {kX}, {kX}}, "Unsuported operation with type 5"},
    {{Op::MUL, {kX, kX}, {kX}}, "route->inputs.Allows"},
    {{Op::RELU, {kX}, {kX, kX}}, "route->outputs.Allows"},
    {{Op::RELU, {kX}, {T({3, 2})}}, "output 0 has shape {3, 2}, but the inputs give {2, 3}"},
    {{Op::RELU, {kX}, {T({2, 3}, kHalf)}}, "outputType(i) == type"},
    {{Op::RELU, {kX}, {T({2, 3}, kQuant)}}, "output 0 has an uninterpretable type", kOperand},
    {{Op::RELU, {kX}, {T({2, 0})}}, "output 0 has a zero in it's shape", kOperand},
    {{Op::RELU, {kX}, {T({})}}, "output 0 has an unknown or too large a shape", kOperand},
    {{Op::RELU, {T({65536, 65536})}, {T({65536, 65536})}}, "too large a shape", kOperand},
    {kConcat.With(1, T({2, 0})), "type or shape of input 1", kOperand},

    {kAdd.With(1, T({5})), "input shapes can be broadcast"},
    {kAdd.With(1, T({3}, kInt)), "broadcastOp: assert op.inputType(0) == op.inputType(1) failed"},
    {kAdd.With(2, 4), "Unsupported activation function 4", kOperand},
    {kAdd.With(2, Omitted({}, OperandType::INT32)), "!inputOperand(i).Omitted()"},
    {kAdd.With(2, kRuntimeInt), "add: assert op.checkStaticInput(2) failed", kOperand},
    {{Op::ADD, {kIntX, kIntX, 0}, {kIntX}}, kNoIntegers},
    {{Op::SUB, {kIntX, kIntX, 0}, {kIntX}}, kNoIntegers},
    {{Op::MAXIMUM, {kIntX, kIntX}, {kIntX}}, kNoIntegers},
    {{Op::ABS, {kIntX}, {kIntX}}, kNoIntegers},
    {kTile.With(0, kIntX), kNoIntegers},
    {{Op::TRANSPOSE, {kIntX}, {T({3, 2}, kInt)}}, kNoIntegers},
    {{Op::CONCATENATION, {T({1, 2, 3}, kInt), T({1, 2, 3}, kInt), 0}, {T({2, 2, 3}, kInt)}}, kNoIntegers},
    {{Op::FLOOR, {T({2}, kHalf)}, {T({2}, kHalf)}}, "floor: assert !(op.inputType(0) == OperandType::TENSOR_FP16) failed"},
    {{Op::PRELU, {kX, Ints({1})}, {kX}}, "alpha.get() != nullptr"},

    {kReshape.With(1, Ints({4, -1})), "reshape: assert outputShape[0] == inputShape[0] failed"},
    {{Op::RESHAPE, {kX, Ints({2, 4})}, {T({2, 4})}}, "DimSize(shape) == DimSize(op.inputShape(0))"},
    {kTranspose.With(1, Ints({0, 0, 1})), "IsPermutation"},
    {kTranspose.With(1, T({3}, kInt)), "op.checkStaticInput(1)"},
    {kPad.With(1, W({2, 2}, kInt, -1)), "AllAtLeast(paddings.values, 0)"},
    {kPad.With(1, Ints({1, 2})), "paddings.dims =="},
    {kSplit.With(1, 3), "axis >= -rank && axis < rank"},
    {kSplit.With(2, 2), "count == op.outputCount()"},
    {kSplit.With(0, T({1, 7, 4})), "piece[axis] % count == 0"},
    {kTile.With(1, Ints({2})), "multiples.size() =="},
    {kConcat.With(1, T({3, 5})), "inputs differ only along the axis"},
    {kResize.With(1, 2.0F), "inputType(i) == OperandType::INT32"},
    {kResize.With(3, true), "op.inputCount() <= 3 || !op.getBoolParam(3)"},
    {kResize.With(4, true), "!alignCorners"},
    {kResize.With(5, true), "!halfPixelCenters"},
    {kResize.With(0, kX), "size() == rank"},

    {kPool.With(2, 2), "pooling: assert padParams.errorCode == ErrorCode::NO_ERROR failed"},
    {kPool.With(5, 0), "strideX >= 1"},
    {kPool.With(8, 2), "padParams.padY < parms.size_y"},
    {kPool.With(10, true), "op.inputCount() < paramStart + 6 || !op.getBoolParam(paramStart+5)"},
    {kSoftmax.With(1, 0.5F), "beta == 1.0"},
    {kSoftmax.With(2, 1), "axis == -1 || axis == outputShape.size()-1"},
    {kLrn.With(5, -2), "axis == outputShape.size()-1 || axis == -1"},
    {kLrn.With(1, -1), "radius >= 0"},
    {kArgMin.With(1, kRuntimeInt), "checkStaticInput(i)", kOperand},
    {kTopk.With(1, 4), "<= input.back()"},
    {kRoi.With(2, Ints({0, 0, 0, 0, 0})), "op.checkStaticInput(idx)"},
    {kRoi.With(1, T({1, 4, 4})), "regions * kCoordinates"},

    {kConv.With(1, T({4, 2, 3, 2})), "convCommon: assert op.checkStaticInputs(1,-1) failed"},
    {kConv.With(1, W({4, 2})), "weights.get() != nullptr"},
    {kConv.With(2, Omitted({4})), "bias.get() != nullptr"},
    {kConv.With(2, W({4}, kHalf)), "inputType(i) == inputType(first)"},
    {kConv.With(3, 5), "conv: assert std::get<0>(params) failed"},
    {kConv.With(7, true), "!op.getBoolParam(dilationStart)"},
    {kConv.With(8, 0), "dilation >= 1"},
    {kConv.With(9, 32767), "dilatedSize <= kMaxWindowParam"},
    {kExplicitConv.With(8, 2), "but the inputs give {1, 5, 4, 4}"},
    {kExplicitConv.With(3, -1).With(4, -1), "ErrorCode::NO_ERROR"},
    {kDepthwise.With(6, 2), "channelMultiplier == 1 || inputShape[3] == 1"},
    {kDense.With(2, Ints({1, 2})), "bias != nullptr"},
    {kDense.With(0, T({3, 3})), "but the inputs give {3, 2}"},
    {kDequantize.With(0, T({2}, kQuant)), "op.checkStaticInput(0)", kOperand},
    {kDequantize.With(0, W({2})), "quantizedOpd != nullptr"},
    {kDequantize.With(0, W({2}, OperandType::TENSOR_QUANT8_ASYMM_SIGNED)), "input.Type() =="},
    {kDequantize.With(0, W({1}, kQuant)), "output.Shape() == input.Shape()"},
    {{Op::DEQUANTIZE, {W({2}, kQuant)}, {T({2}, kInt)}}, "output.Type() =="},

    {Lstm().With(1, Omitted()), "lstm: assert !check_tensor_null(op.inputOperand(1)) failed"},
    {Lstm().With(7, T({2, 2})), "op.checkStaticInput(7)"},
    {Lstm().With(4, W({1, 3})), "input 4 has the shape"},
    {Lstm().With(8, W({2, 2}, kHalf)), "op.inputType(8) =="},
    {Lstm().With(10, W({2})), "assert check_tensor_null(op.inputOperand(10))"},
    {Lstm().With(15, Omitted()), "!check_tensor_null(op.inputOperand(15))"},
    {Lstm(true).With(16, Omitted()), "assert projection ||"},
    {Lstm().With(20, 1), "op.getIntParam(20) == 4"},
    {Lstm(false, {Omitted(), W({2}), W({2}), W({2})}), "!check_tensor_null(op.inputOperand(23))"},
};
// clang-format on

TEST(BuildersTest, AcceptedOperationsGiveTheirRecords)
{
    for (const auto& [operation, records] : kAccepted) {
        Graph graph = operation.ToGraph();
        EXPECT_EQ(Translated(graph), records);
    }
}

TEST(BuildersTest, RefusalsHoldInBothPassesAndLogTheirReason)
{
    LogCapture log;
    for (const RefusedCase& refused : kRefused) {
        // Names the case when a check fails, since the cases have no names of their own.
        SCOPED_TRACE(refused.reason);
        Graph graph = refused.operation.ToGraph();
        EXPECT_EQ(Translated(graph), "refused");
        // Drops what the creation pass logged, so that the reason is looked for only in the lines
        // of the support pass.
        log.Take();
        // The graph contains a single operation and therefore gives exactly one level.
        EXPECT_EQ(SupportLevels(graph), std::vector{refused.level});
        EXPECT_THAT(log.Take(), HasSubstr(refused.reason));
    }
}

// Split and ArgMin take an axis counted from the end, but concatenation does not: -1 would mean
// the same axis as the 1 in kConcat, and it is refused all the same.
TEST(BuildersTest, ANegativeConcatenationAxisNeverReachesAnExecutor)
{
    Graph graph = kConcat.With(2, -1).ToGraph();
    EXPECT_EQ(Translated(graph), "refused");
}

// Every accepted operation with each operand in turn dropped or replaced by something hostile.
TEST(BuildersTest, DamagedOperationsAreRefusedCleanlyOrTranslateInBothPasses)
{
    // Keeps only errors, so that ordinary refusals don't fill the capture over the many variants.
    LogCapture log(".*=ERROR");
    const auto check = [&](const OperationSpec& damaged) {
        Graph graph = damaged.ToGraph();
        const bool supported = SupportLevels(graph).at(0) == OSL::SUPPORTED;
        const bool created = Translated(graph) != "refused";
        // What the support pass promises, creation must deliver. The reverse is allowed: an
        // operation may be translated although it was reported as unsupported.
        EXPECT_TRUE(created || !supported);
        EXPECT_THAT(log.Take(), Not(HasSubstr("Translating operation")));
    };
    for (const auto& [operation, records] : kAccepted) {
        SCOPED_TRACE(records);
        // Pointers to members let the same loop damage inputs and outputs.
        for (const auto list : {&OperationSpec::inputs, &OperationSpec::outputs}) {
            for (size_t i = 0; i < (operation.*list).size(); ++i) {
                const Arg& sound = (operation.*list)[i];
                // Keeps the rank but takes the largest value for every dimension, so that with two
                // or more of them the element count overflows.
                const Shape huge(sound.shape.size(), UINT32_MAX);
                // The scalars and integer lists mostly have the wrong type or an extreme value.
                // The rest keep the operand's type and vary one thing: constants without
                // dimensions or with one element, an omitted operand, a runtime value in place of
                // a constant, an unknown shape, a huge one and one made of zeros.
                for (const Arg& hostile :
                     {Arg(0), Arg(INT_MIN), Arg(INT_MAX), Ints({}), Ints({-1, INT_MIN}), W({}, sound.type),
                      W({1}, sound.type), Omitted(sound.shape, sound.type), T(sound.shape, sound.type),
                      T({}, sound.type), T(huge, sound.type), T(Shape(sound.shape.size()), sound.type)}) {
                    // Starts from the intact operation each time, so only one operand is wrong at
                    // once.
                    OperationSpec damaged = operation;
                    (damaged.*list)[i] = hostile;
                    check(damaged);
                }
                // Cuts the list off before operand i, which removes that operand and all after it.
                // The 0 is only a filler that resize() asks for and is not used when shrinking.
                OperationSpec shortened = operation;
                (shortened.*list).resize(i, 0);
                check(shortened);
            }
        }
    }
}

// Calls the builders through pointers to members instead of letting the translation choose one by
// the operation's kind.
TEST(BuildersTest, BuildersThatNoCodeReaches)
{
    using namespace mvx::velto::gpu;
    struct Case {
        OSL (GraphTranslation::*builder)(PseudoOperation&, NetworkDescriptor&);
        OperationSpec operation;
        const char* records;
    };
    // clang-format off
    const OperationSpec grouped = {Op::GROUPED_CONV_2D, {kImage, W({4, 1, 1, 1}), W({4}), kValid, 1, 1, 2, 0, false}, {T({1, 6, 8, 4})}};
    // The grouped filter has one input channel because two image channels are shared between two
    // groups. The transposed convolution enlarges the image: with stride 2 the width is 7 * 2 + 3
    // - 2 = 15 and the height is 5 * 2 + 2 = 12.
    const Case cases[] = {
        {&GraphTranslation::groupedConv, grouped,
         "Convolutional grouped_conv0(input0) {1,6,8,4} size 1x1 stride 1x1 pad 0x0 s2 dilation 1x1 groups 2 depth 4 {1, 1, 1, 4}"},
        {&GraphTranslation::groupedConv, grouped.With(8, true), "refused"},
        {&GraphTranslation::transposeConv, {Op::TRANSPOSE_CONV_2D, {kImage, kFilter, W({4}), 1, 1, 0, 0, 2, 2, 0, false}, {T({1, 12, 15, 4})}},
         "Deconvolution conv0(input0) {1,12,15,4} size 3x2 stride 2x2 pad 1x0 s4 dilation 1x1 groups 1 depth 4 {2, 3, 2, 4}"},
        {&GraphTranslation::heatmapMaxKeypoint, {Op::HEATMAP_MAX_KEYPOINT, {kImage, T({1, 4}), false}, {T({1, 2, 4})}},
         "HeatmapMaxKeypoint heatmapMaxKeypoint0(input0,input1) {1,2,4}"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Graph graph = c.operation.ToGraph();
        PseudoGraph pseudoGraph(graph);
        GraphTranslation translation;
        NetworkDescriptor net;
        // The graph's inputs come first among the pseudo operations and must be translated before
        // the builder can refer to them. The operation under test follows directly, at the index
        // getInputCount().
        for (size_t i = 0; i < graph.getInputCount(); ++i)
            translation.translateOp(pseudoGraph.Operation(i), net);
        try {
            EXPECT_EQ((translation.*c.builder)(pseudoGraph.Operation(graph.getInputCount()), net), OSL::SUPPORTED);
            EXPECT_EQ(Describe(net), c.records);
        } catch (const Refusal&) {
            // A refusal passes only where the case expects it. If it fails to come, the
            // description of the net differs from "refused" and the check above fails.
            EXPECT_STREQ("refused", c.records);
        }
    }
}

} // namespace
} // namespace test
