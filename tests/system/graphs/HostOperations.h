// Every host operation that can be supported: its operand list, the shape of its results, and its reference.
// Each function adds one operation to the graph, with random weights where it has any, or throws Unfit.
#pragma once

#include "system/graphs/GraphBuilder.h"

#include <optional>

namespace graphs {

// An axis parameter, which may count from the end.
using Axis = int64_t;

enum Activation : int { kNone, kRelu, kRelu1, kRelu6 };
enum Padding : int { kExplicit, kSame, kValid };

// Where the optional parameters of a convolution, a pooling or a resize end.
enum class Form { Short, WithLayout, Full };

// A window along one axis.
struct Span {
    size_t size = 1;
    size_t stride = 1;
    size_t padding = 0; // on each side, where it is explicit
    size_t dilation = 1;
};

struct Window {
    Span y;
    Span x;
    Padding padding = kExplicit;
    Activation activation = kNone;
    Form form = Form::Full; // the others have no dilations
};

struct LstmOptions {
    size_t units;
    bool projection = false;
    bool projectionBias = false;
    bool normalization = false;
    double cellClip = 0;
    double projectionClip = 0;
};

struct RoiOptions {
    size_t regions;
    size_t height;
    size_t width;
    int32_t samplesY = 0;
    int32_t samplesX = 0;
    float scaleY = 1;
    float scaleX = 1;
    size_t boxRows = 1; // the boxes are (boxRows, regions / boxRows, 4); no other rank than 3 is supported
};

// Weights that keep a sum of so many terms at the size of one. Quantised ones come through a DEQUANTIZE.
Value Weights(GraphBuilder& graph, const Dims& dims, OperandType type, size_t terms, bool quantized = false);

// The activations, and the functions of one argument.
Value Unary(GraphBuilder& graph, Op type, const Value& x);
// ADD, MUL, SUB, MAXIMUM and PRELU. The last two have no activation.
Value Binary(GraphBuilder& graph, Op type, const Value& a, const Value& b, Activation activation = kNone);

Value Convolution(GraphBuilder& graph, const Value& x, size_t channels, const Window& window, bool quantized = false);
Value Depthwise(GraphBuilder& graph, const Value& x, size_t multiplier, const Window& window, bool quantized = false);
Value Pool(GraphBuilder& graph, Op type, const Value& x, const Window& window);
// `output` is (rows, units), or (units) for one row.
Value FullyConnected(GraphBuilder& graph, const Value& x, const Dims& output, Activation activation = kNone,
                     bool quantized = false);
// The scratch tensor, which the plug-in fills with zeros, the output state, the cell state and the output.
Values Lstm(GraphBuilder& graph, const Value& x, const Value& outputState, const Value& cellState,
            const LstmOptions& options);

Value Softmax(GraphBuilder& graph, const Value& x, std::optional<Axis> axis = {});
Value L2Normalization(GraphBuilder& graph, const Value& x, std::optional<Axis> axis = {});
Value ResponseNormalization(GraphBuilder& graph, const Value& x, size_t radius, double bias = 1, double alpha = 0.25,
                            double beta = 0.75, std::optional<Axis> axis = {});
// ARGMAX and ARGMIN.
Value ArgReduce(GraphBuilder& graph, Op type, const Value& x, Axis axis);
Values TopK(GraphBuilder& graph, const Value& x, size_t k);
// The boxes and their batch indices become inputs of the graph.
Value RoiAlign(GraphBuilder& graph, const Value& x, const RoiOptions& options);

// The dimension at `open` is given as -1.
Value Reshape(GraphBuilder& graph, const Value& x, const Dims& dims, std::optional<size_t> open = {});
// Without axes, all those of size 1.
Value Squeeze(GraphBuilder& graph, const Value& x, const Dims& axes = {});
// Without an order, the axes are reversed.
Value Transpose(GraphBuilder& graph, const Value& x, std::vector<uint32_t> order = {});
Value Pad(GraphBuilder& graph, const Value& x, const std::vector<std::pair<size_t, size_t>>& paddings);
Values Split(GraphBuilder& graph, const Value& x, Axis axis, size_t count);
Value Tile(GraphBuilder& graph, const Value& x, const std::vector<int32_t>& multiples);
Value Concatenate(GraphBuilder& graph, const Values& parts, size_t axis);
Value Resize(GraphBuilder& graph, const Value& x, size_t height, size_t width, Form form = Form::Short);

} // namespace graphs
