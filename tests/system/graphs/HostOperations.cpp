/*
 * Adds host operations to a graph, each with a reference computation of its results. The functions
 * work out the result's shape, create the parameter operands in the order that the host operation
 * takes them, and hand both to GraphBuilder::Add with a function that calls the reference, mostly
 * by way of Emit. Conditions on shapes and values are checked with Demand, which throws Unfit;
 * operands made before that stay in the plan unless the caller runs inside GraphBuilder::Try. The
 * compute functions capture locals by reference, so they must not be called once Add has returned.
 */
#include "system/graphs/HostOperations.h"

#include "support/reference/Activation.h"
#include "support/reference/Blocks.h"
#include "support/reference/Convolution.h"
#include "support/reference/DataMovement.h"
#include "support/reference/Elementwise.h"
#include "support/reference/Lstm.h"
#include "support/reference/Normalization.h"
#include "support/reference/Pooling.h"
#include "support/reference/Reduction.h"
#include "support/reference/Regions.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>

namespace graphs {
namespace {

using DlSystem::DimSize;
using DlSystem::OpType;
using DlSystem::PaddingSizeStrategy;
using DlSystem::UnaryOpType;
using ActFunc = DlSystem::ActivationFunction::ActFunc;
using Kind = GraphBuilder::Kind;

// Indexed by Activation, whose number also goes to the host as the operand, so the order here has
// to follow that enumeration. The last two clamp to [-1, 1] and to [0, 6].
const DlSystem::ActivationFunction kFusedFunctions[] = {
    ActFunc::None, ActFunc::Relu, {ActFunc::Clamp, 0, 0, -1, 1}, {ActFunc::Clamp, 0, 0, 0, 6}};

// Where a function is this close to a pole, as a share of its argument's magnitude, rounding cannot be sampled.
constexpr double kPoleDistance = 0.05;

int32_t Signed(size_t value)
{
    return static_cast<int32_t>(value);
}

// Counts a negative axis from the end: -1 with four dimensions is 3. The host is still given the
// axis as the caller wrote it, so that both notations get tested.
size_t AxisOf(const Value& x, Axis axis)
{
    return static_cast<size_t>(axis < 0 ? axis + Signed(x.dims.size()) : axis);
}

OperandIds Joined(OperandIds first, const OperandIds& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

OperandIds IdsOf(const Values& values)
{
    OperandIds ids;
    for (const Value& value : values)
        ids.push_back(value.id);
    return ids;
}

// Without an axis there is no operand at all, not even an omitted one. That works because the axis
// comes last in the lists it is joined to.
OperandIds OptionalAxis(GraphBuilder& graph, std::optional<Axis> axis)
{
    return axis ? OperandIds{graph.Int(*axis)} : OperandIds{};
}

// An operation whose inputs are its tensors and then its parameters, and whose one result has the first one's type.
Value Emit(GraphBuilder& graph, Op type, Kind kind, const Values& tensors, const OperandIds& parameters,
           const Dims& dims, const std::function<Tensor(const Tensors&)>& compute, size_t terms = 1,
           Activation activation = kNone)
{
    // The fused activation belongs to the same operation, so it is applied within the computation
    // and the expected values already include it.
    const auto activated = [&](const Tensors& arguments) {
        const Tensor result = compute(arguments);
        return Tensors{activation == kNone ? result : reference::Activate(result, kFusedFunctions[activation])};
    };
    // The id is a placeholder, since Add takes shapes and types from here and returns the values
    // with their own ids.
    const Values outputs{{0, dims, tensors[0].type}};
    return graph.Add({type, kind, Joined(IdsOf(tensors), parameters), tensors, outputs, activated, terms})[0];
}

// How far rounding may have moved any element of a tensor that passes the comparison.
double Uncertainty(const GraphBuilder& graph, const Value& x)
{
    // Agrees allows tolerance * (|expected| + magnitude), which is at most twice the tolerance
    // times the magnitude. With a tolerance of 0.01 and a largest value of 3 an element may be off
    // by 0.06. Exact tensors give 0, and so do unknown ones, which have no values to look at.
    return x.Known() && !x.Exact() ? 2 * graph.Tolerance(x.type) * Magnitude(x.Expected()) : 0;
}

// That no rounding can change which elements are the `count` largest along an axis, or their order.
void DemandClearOrder(const GraphBuilder& graph, const Value& x, size_t axis, size_t count, bool smallest)
{
    // Zero also stands for an unknown tensor, whose expected values must not be read below. In an
    // exact tensor ties are allowed.
    const double margin = Uncertainty(graph, x);
    if (margin == 0)
        return;
    // TopK works along the last axis, so the axis in question trades places with it: axis 1 of
    // four gives the order 0, 3, 2, 1. For the smallest elements the values are negated first,
    // which makes them the largest.
    std::vector<uint32_t> order(x.dims.size());
    std::iota(order.begin(), order.end(), 0U);
    std::swap(order[axis], order.back());
    const Tensor rows =
        reference::Permute(smallest ? reference::Unary(UnaryOpType::Neg, x.Expected()) : x.Expected(), order);
    // One more than asked for, so that the last element chosen is also compared with the first one
    // left out. If the axis has no further element there is nothing to compare it with.
    const Tensor largest = reference::TopK(rows, std::min(count + 1, rows.Channels())).values;
    // The rows lie one after another in descending order, so neighbours are compared except where
    // a new row starts. With rows of two, element 2 is not held against element 1.
    for (size_t i = 1; i < largest.values.size(); ++i)
        Demand(i % largest.Channels() == 0 || largest.values[i - 1] - largest.values[i] > margin, "a near tie");
}

// What a window makes of one axis.
struct Sweep {
    Sweep(size_t input, const Span& span, Padding padding)
    {
        // The cells from the first to the last that a dilated window touches: size 3 with dilation
        // 2 reaches over 5.
        const size_t reach = (span.size - 1) * span.dilation + 1;
        // The output is the input divided by the stride, rounded up, and the padding is whatever
        // the last window then lacks. For input 7, stride 2 and reach 3 that is 4 outputs, which
        // need 3 * 2 + 3 = 9 cells, so 2 are missing and 1 goes in front. An odd cell goes to the
        // far end. The maximum keeps the unsigned difference from wrapping where the stride is
        // longer than the window.
        if (padding == kSame) {
            output = (input + span.stride - 1) / span.stride;
            before = Signed(std::max((output - 1) * span.stride + reach, input) - input) / 2;
            return;
        }
        const size_t margin = padding == kExplicit ? span.padding : 0;
        // Has to come before the subtraction below, which is unsigned and would wrap for a window
        // larger than the padded input.
        Demand(input + 2 * margin >= reach, "the window does not fit");
        // Positions that do not fit entirely are dropped: input 8 with a margin of 1, reach 3 and
        // stride 2 gives 7 / 2 + 1 = 4.
        output = (input + 2 * margin - reach) / span.stride + 1;
        before = Signed(margin);
    }

    size_t output;
    // The padding in front of the first cell. What lies behind the last one is not kept, and under
    // kSame it can be one more.
    int32_t before;
};

// Windows without padding count as explicit too, with the margin of 0 that Sweep gives them.
PaddingSizeStrategy StrategyOf(const Window& window)
{
    return window.padding == kSame ? PaddingSizeStrategy::Same : PaddingSizeStrategy::ExplicitFloor;
}

// The paddings and strides, the operation's own parameters, the activation and the layout flag.
OperandIds WindowParameters(GraphBuilder& graph, const Window& window, const Dims& own)
{
    // A padding scheme takes one operand, explicit padding takes four: both sides along x, then
    // both along y. A 3 by 3 pooling with padding 1 and stride 2 thus gets 1, 1, 1, 1, 2, 2, 3, 3
    // and the activation.
    Dims values{static_cast<size_t>(window.padding)};
    if (window.padding == kExplicit)
        values = {window.x.padding, window.x.padding, window.y.padding, window.y.padding};
    values.insert(values.end(), {window.x.stride, window.y.stride});
    values.insert(values.end(), own.begin(), own.end());
    values.push_back(window.activation);

    OperandIds ids;
    for (const size_t value : values)
        ids.push_back(graph.Int(Signed(value)));
    // False says that the channels come last, as they do in all the shapes worked out here. The
    // short form has no such operand.
    if (window.form != Form::Short)
        ids.push_back(graph.Bool(false));
    return ids;
}

// With a multiplier it is depthwise.
Value Convolve(GraphBuilder& graph, const Value& x, size_t channels, std::optional<size_t> multiplier,
               const Window& window, bool quantized)
{
    // Shapes are batch, height, width, channels, so the y span sweeps dimension 1 and the x span
    // dimension 2.
    const Sweep rows(x.dims[1], window.y, window.padding);
    const Sweep columns(x.dims[2], window.x, window.padding);
    DlSystem::ConvParms parms;
    parms.kernel_size = Signed(window.x.size);
    parms.kernel_size_y = Signed(window.y.size);
    parms.padding = columns.before;
    parms.padding_y = rows.before;
    parms.padding_strategy = StrategyOf(window);
    parms.stride = Signed(window.x.stride);
    parms.stride_y = Signed(window.y.stride);
    parms.dilation_x = static_cast<uint32_t>(window.x.dilation);
    parms.dilation_y = static_cast<uint32_t>(window.y.dilation);
    // A depthwise convolution has one group for each input channel, so an output element sums over
    // the window alone. With a 3 by 3 window and 16 channels that makes 9 terms, against 144 for
    // an ordinary convolution.
    parms.groups = multiplier ? static_cast<uint32_t>(x.dims[3]) : 1;

    const size_t terms = window.y.size * window.x.size * x.dims[3] / parms.groups;
    const Dims filterDims{multiplier ? 1 : channels, window.y.size, window.x.size, multiplier ? channels : x.dims[3]};
    // The biases are drawn as if for four terms, which bounds them by about 0.87 whatever the size
    // of the window.
    const Values tensors{x, Weights(graph, filterDims, x.type, terms, quantized),
                         Weights(graph, {channels}, x.type, 4)};
    OperandIds parameters = WindowParameters(graph, window, multiplier ? Dims{*multiplier} : Dims{});
    // The dilations come after the layout flag, which WindowParameters has added for this form.
    if (window.form == Form::Full)
        parameters = Joined(parameters, {graph.Int(parms.dilation_x), graph.Int(parms.dilation_y)});

    // The host keeps an ordinary filter as output, height, width, input, and a depthwise one as 1,
    // height, width, output. The reference wants height, width, input, output, where the depthwise
    // filter's leading 1 serves as the single input channel of a group.
    const std::vector<uint32_t> toHwio = multiplier ? std::vector{1U, 2U, 0U, 3U} : std::vector{1U, 2U, 3U, 0U};
    return Emit(
        graph, multiplier ? Op::DEPTHWISE_CONV_2D : Op::CONV_2D, Kind::Rounds, tensors, parameters,
        {x.dims[0], rows.output, columns.output, channels},
        [&](const Tensors& t) { return reference::Convolve(t[0], reference::Permute(t[1], toHwio), t[2], parms); },
        terms, window.activation);
}

// The elements keep their order and just the shape changes, so the new dimensions must have the
// same product as the old ones.
Value Reshaped(GraphBuilder& graph, Op type, const Value& x, const OperandIds& parameters, const Dims& dims)
{
    return Emit(graph, type, Kind::Moves, {x}, parameters, dims,
                [&](const Tensors& t) { return Tensor(dims, t[0].values); });
}

// The host's four tensors from `first` on, which are in the order input, forget, cell, output, as a reference's one.
Tensor JoinGates(const Tensors& tensors, size_t first)
{
    // The last two are swapped, since the reference has the output gate before the cell. Joining
    // four matrices of 3 units by 5 inputs gives 12 by 5, turned below into 5 by 12; vectors such
    // as the biases are joined and left so.
    const Tensor rows =
        reference::Concatenate({tensors[first], tensors[first + 1], tensors[first + 3], tensors[first + 2]}, 0);
    return rows.dims.size() == 1 ? rows : reference::Permute(rows, {1, 0});
}

} // namespace

// Uniform values within the bound have a variance of bound * bound / 3, which is 1 / terms. A sum
// of that many products therefore stays about as large as its inputs, however many there are: 48
// terms give a bound of 0.25. The terms must not be zero.
Value Weights(GraphBuilder& graph, const Dims& dims, OperandType type, size_t terms, bool quantized)
{
    const double bound = std::sqrt(3.0 / static_cast<double>(terms));
    if (!quantized)
        return graph.Constant(dims, type, -bound, bound);

    // A power of two, which makes every weight exact.
    const double scale = std::exp2(std::round(std::log2(bound)) - 7);
    // A bound of 0.25 makes the scale 2 to the power of -9, so symmetric levels up to 127 reach
    // 0.248. The asymmetric levels run from 0 to 255 around the zero point, which gives -121 to
    // 134 steps.
    const bool symmetric = graph.Generator()() % 2 == 0;
    const int32_t zeroPoint = symmetric ? 0 : 121;
    const Value levels = symmetric ? graph.Constant(dims, OperandType::TENSOR_QUANT8_SYMM, -127, 127)
                                   : graph.Constant(dims, OperandType::TENSOR_QUANT8_ASYMM, 0, 255);
    // Constant takes no quantization, so it is filled in afterwards. It has to be there before
    // Add, where the builder's filter may look at the plan.
    graph.Plan().operands[levels.id].scale = static_cast<float>(scale);
    graph.Plan().operands[levels.id].zeroPoint = zeroPoint;
    // Counted as a move although it multiplies: a small whole number times a power of two is
    // exact, so no rounding errors are to be sampled.
    return graph.Add({Op::DEQUANTIZE, Kind::Moves, {levels.id}, {levels}, {{0, dims, type}}, [&](const Tensors& t) {
                          return Tensors{test::Map(t[0], [&](double level) { return (level - zeroPoint) * scale; })};
                      }})[0];
}

Value Unary(GraphBuilder& graph, Op type, const Value& x)
{
    // The clamping functions return either their argument or a constant, so they are moves. Those
    // that have to be approximated are marked as rounding.
    static const std::map<Op, std::pair<Kind, DlSystem::ActivationFunction>> kActivations = {
        {Op::RELU, {Kind::Moves, kFusedFunctions[kRelu]}},   {Op::RELU1, {Kind::Moves, kFusedFunctions[kRelu1]}},
        {Op::RELU6, {Kind::Moves, kFusedFunctions[kRelu6]}}, {Op::LOGISTIC, {Kind::Rounds, ActFunc::Logistic}},
        {Op::TANH, {Kind::Rounds, ActFunc::Tanh}},
    };
    // FLOOR may be listed as deciding because of the check on its values below. A type that is in
    // neither table makes the lookup at the end throw.
    static const std::map<Op, std::pair<Kind, UnaryOpType>> kFunctions = {
        {Op::ABS, {Kind::Moves, UnaryOpType::Abs}},      {Op::NEG, {Kind::Moves, UnaryOpType::Neg}},
        {Op::EXP, {Kind::Rounds, UnaryOpType::Exp}},     {Op::SIN, {Kind::Rounds, UnaryOpType::Sin}},
        {Op::LOG, {Kind::Rounds, UnaryOpType::Log}},     {Op::SQRT, {Kind::Rounds, UnaryOpType::Sqrt}},
        {Op::RSQRT, {Kind::Rounds, UnaryOpType::Rsqrt}}, {Op::FLOOR, {Kind::Decides, UnaryOpType::Floor}},
    };
    if (const auto found = kActivations.find(type); found != kActivations.end())
        return Emit(graph, type, found->second.first, {x}, {}, x.dims,
                    [&](const Tensors& t) { return reference::Activate(t[0], found->second.second); });

    if (x.Known()) {
        const double margin = Uncertainty(graph, x);
        // With a largest value of 2, logarithms and roots need arguments above 0.1. This holds for
        // exact tensors as well, and it turns down zeros and negative values.
        const double least = kPoleDistance * Magnitude(x.Expected());
        for (const double value : x.Expected().values) {
            // A value of 2.99 that may be off by 0.02 could become 2 or 3, so it is turned down.
            // For an exact tensor the margin is 0 and the test holds.
            if (type == Op::FLOOR)
                Demand(std::floor(value - margin) == std::floor(value + margin), "a value is nearly whole");
            if (type == Op::LOG || type == Op::SQRT || type == Op::RSQRT)
                Demand(value > least, "a value is not clearly positive");
        }
    }
    return Emit(graph, type, kFunctions.at(type).first, {x}, {}, x.dims,
                [&](const Tensors& t) { return reference::Unary(kFunctions.at(type).second, t[0]); });
}

Value Binary(GraphBuilder& graph, Op type, const Value& a, const Value& b, Activation activation)
{
    static const std::map<Op, OpType> kTypes = {{Op::ADD, OpType::Add},
                                                {Op::MUL, OpType::Multiply},
                                                {Op::SUB, OpType::Subtract},
                                                {Op::MAXIMUM, OpType::Max},
                                                {Op::PRELU, OpType::Prelu}};
    // These two have no activation operand, so an activation passed for them is ignored both for
    // the host and for the reference.
    const bool activates = type != Op::MAXIMUM && type != Op::PRELU;
    // A maximum picks one of its two inputs and does not round, while PRELU multiplies by its
    // second input and does.
    return Emit(
        graph, type, type == Op::MAXIMUM ? Kind::Moves : Kind::Rounds, {a, b},
        activates ? OperandIds{graph.Int(activation)} : OperandIds{}, DlSystem::BroadcastShape(a.dims, b.dims),
        [&](const Tensors& t) { return reference::Binary(kTypes.at(type), t[0], t[1]); }, 1,
        activates ? activation : kNone);
}

Value Convolution(GraphBuilder& graph, const Value& x, size_t channels, const Window& window, bool quantized)
{
    return Convolve(graph, x, channels, {}, window, quantized);
}

Value Depthwise(GraphBuilder& graph, const Value& x, size_t multiplier, const Window& window, bool quantized)
{
    // Each input channel yields `multiplier` output channels: 8 with a multiplier of 2 make 16.
    return Convolve(graph, x, x.dims[3] * multiplier, multiplier, window, quantized);
}

Value Pool(GraphBuilder& graph, Op type, const Value& x, const Window& window)
{
    using DlSystem::PoolingType;
    const Sweep rows(x.dims[1], window.y, window.padding);
    const Sweep columns(x.dims[2], window.x, window.padding);
    DlSystem::PoolingParms parms;
    // Whatever is neither the maximum nor the L2 pooling is taken as the average.
    parms.type = type == Op::MAX_POOL_2D  ? PoolingType::Max
                 : type == Op::L2_POOL_2D ? PoolingType::L2
                                          : PoolingType::Average;
    parms.size_x = Signed(window.x.size);
    parms.size_y = Signed(window.y.size);
    parms.stride_x = Signed(window.x.stride);
    parms.stride_y = Signed(window.y.stride);
    parms.padding_size_strategy = StrategyOf(window);
    // The pooling reference takes the padding with the opposite sign to the convolution's: one
    // padded cell in front is -1.
    parms.pad_x = -columns.before;
    parms.pad_y = -rows.before;
    return Emit(
        graph, type, type == Op::MAX_POOL_2D ? Kind::Moves : Kind::Rounds, {x},
        WindowParameters(graph, window, {window.x.size, window.y.size}),
        {x.dims[0], rows.output, columns.output, x.dims[3]},
        [&](const Tensors& t) { return reference::Pool(t[0], parms); }, window.y.size * window.x.size,
        window.activation);
}

Value FullyConnected(GraphBuilder& graph, const Value& x, const Dims& output, Activation activation, bool quantized)
{
    // The last dimension of the output is the number of units, and those before it form the batch.
    // An input of 24 elements with an output of 2 by 5 leaves 12 inputs for each row, so the
    // weights are 5 by 12.
    const size_t units = output.back();
    const size_t terms = DimSize(x.dims) / DlSystem::BatchSize(output, 1);
    const Values tensors{x, Weights(graph, {units, terms}, x.type, terms, quantized),
                         Weights(graph, {units}, x.type, 4)};
    return Emit(
        graph, Op::FULLY_CONNECTED, Kind::Rounds, tensors, {graph.Int(activation)}, output,
        [&](const Tensors& t) { return Tensor(output, reference::FullyConnect(t[0], t[1], t[2]).values); }, terms,
        activation);
}

Values Lstm(GraphBuilder& graph, const Value& x, const Value& outputState, const Value& cellState,
            const LstmOptions& options)
{
    constexpr int kGates = 4;
    constexpr int kPeepholes = 3;
    constexpr int kTanh = 4;
    const OperandType type = x.type;
    const size_t units = options.units;
    // Taken from the state, since with a projection the output can have another width than the
    // cell has units.
    const size_t outputs = outputState.dims[1];
    const size_t terms = x.dims[1] + outputs;

    // Two lists grow side by side. The inputs are the host's complete operand list, with omitted
    // tensors and scalars, while the arguments are the tensors that the computation reads. The
    // states are arguments 1 and 2 but come much later among the inputs, so a position in one list
    // says nothing about the other.
    Values arguments{x, outputState, cellState};
    OperandIds inputs{x.id};
    // Answers where the tensors start among the arguments.
    const auto append = [&](int count, bool present, const Dims& dims, size_t sumTerms) {
        // For absent tensors nothing joins the arguments, so the returned position then belongs to
        // whatever is appended next and must not be read.
        const size_t first = arguments.size();
        for (int i = 0; i < count; ++i)
            inputs.push_back(present ? arguments.emplace_back(Weights(graph, dims, type, sumTerms)).id
                                     : graph.Omitted(type));
        return first;
    };
    // The calls from here on follow the host's operand order and must not be rearranged. The
    // answer for the peepholes is dropped, as they are always omitted.
    const size_t inputWeights = append(kGates, true, {units, x.dims[1]}, terms);
    const size_t recurrentWeights = append(kGates, true, {units, outputs}, terms);
    append(kPeepholes, false, {}, 0);
    const size_t biases = append(kGates, true, {units}, 4);
    const size_t projection = append(1, options.projection, {outputs, units}, units);
    const size_t projectionBias = append(1, options.projectionBias, {outputs}, 16);
    inputs = Joined(inputs, {outputState.id, cellState.id, graph.Int(kTanh), graph.Real(options.cellClip, type),
                             graph.Real(options.projectionClip, type)});
    // These come last, so without normalization the operand list simply ends here and nothing is
    // marked as omitted.
    const size_t normalization = append(options.normalization ? kGates : 0, true, {units}, 2);

    // The host's first result is working memory, four values for each unit. Add is told below, by
    // the final 0, that no rounding reaches it.
    const Value scratch{0, {x.dims[0], kGates * units}, type};
    const auto compute = [&](const Tensors& t) {
        reference::LstmCell cell;
        cell.inputWeights = JoinGates(t, inputWeights);
        cell.recurrentWeights = JoinGates(t, recurrentWeights);
        cell.bias = JoinGates(t, biases);
        if (options.normalization)
            cell.normalization = JoinGates(t, normalization);
        // The host has a row for each output and the reference a column, hence the transposition.
        if (options.projection)
            cell.projection = reference::Permute(t[projection], {1, 0});
        if (options.projectionBias)
            cell.projectionBias = t[projectionBias];
        cell.cellClip = options.cellClip;
        cell.projectionClip = options.projectionClip;
        // The reference's state starts with the cells and then has the output, the reverse of the
        // arguments.
        const reference::LstmState state = reference::LstmStep(cell, t[0], {t[2], t[1]});
        // The output appears twice, once as the new output state and once as the result proper.
        return Tensors{Tensor(scratch.dims), state.output, state.cells, state.output};
    };
    return graph.Add(
        {Op::LSTM, Kind::Rounds, inputs, arguments, {scratch, outputState, cellState, outputState}, compute, 1, 0});
}

Value Softmax(GraphBuilder& graph, const Value& x, std::optional<Axis> axis)
{
    // Each work item sums its whole row.
    const size_t terms = 1 + x.dims.back() / 2000;
    // The reference has no such factor, so the host is given 1, which changes nothing.
    const OperandIds beta{graph.Real(1, x.type)};
    return Emit(
        graph, Op::SOFTMAX, Kind::Rounds, {x}, Joined(beta, OptionalAxis(graph, axis)), x.dims,
        [&](const Tensors& t) { return reference::SoftMax(t[0], x.dims.size() - 1); }, terms);
}

Value L2Normalization(GraphBuilder& graph, const Value& x, std::optional<Axis> axis)
{
    // Dividing by the length of a very short vector would magnify the errors in it. The largest
    // element of each vector therefore has to exceed 5% of the largest in the tensor: next to a
    // peak of 2, one of 0.08 is turned down. Exact vectors carry no error and pass.
    if (x.Known() && !x.Exact()) {
        const Tensor peaks = reference::TopK(reference::Unary(UnaryOpType::Abs, x.Expected()), 1).values;
        Demand(*std::min_element(peaks.values.begin(), peaks.values.end()) > kPoleDistance * Magnitude(peaks),
               "a vector is nearly zero");
    }
    return Emit(graph, Op::L2_NORMALIZATION, Kind::Rounds, {x}, OptionalAxis(graph, axis), x.dims,
                [](const Tensors& t) { return reference::L2Normalize(t[0]); });
}

Value ResponseNormalization(GraphBuilder& graph, const Value& x, size_t radius, double bias, double alpha, double beta,
                            std::optional<Axis> axis)
{
    // The host takes the radius and the reference the full width, so a radius of 2 is a window of
    // 5 channels.
    const size_t size = 2 * radius + 1;
    const OperandIds parameters{graph.Int(Signed(radius)), graph.Real(bias, x.type), graph.Real(alpha, x.type),
                                graph.Real(beta, x.type)};
    return Emit(
        graph, Op::LOCAL_RESPONSE_NORMALIZATION, Kind::Rounds, {x}, Joined(parameters, OptionalAxis(graph, axis)),
        x.dims, [&](const Tensors& t) { return reference::NormalizeAcrossChannels(t[0], size, bias, alpha, beta); },
        size);
}

Value ArgReduce(GraphBuilder& graph, Op type, const Value& x, Axis axis)
{
    using DlSystem::ArgReductionOpType;
    // This check is what permits Kind::Decides below: the position of the extreme is only certain
    // if the runner-up is clearly behind.
    DemandClearOrder(graph, x, AxisOf(x, axis), 1, type == Op::ARGMIN);
    Dims dims = x.dims;
    dims.erase(dims.begin() + Signed(AxisOf(x, axis)));
    const auto compute = [&](const Tensors& t) {
        const auto op = type == Op::ARGMIN ? ArgReductionOpType::ArgMin : ArgReductionOpType::ArgMax;
        return Tensors{reference::ArgReduce(t[0], op, AxisOf(x, axis))};
    };
    // Goes to Add directly because Emit would give the result the input's type, and positions are
    // integers. Reducing the sole axis leaves no dimensions, which becomes a shape of one element.
    return graph.Add(
        {type, Kind::Decides, {x.id, graph.Int(axis)}, {x}, {{0, dims.empty() ? Dims{1} : dims, kInt}}, compute})[0];
}

Values TopK(GraphBuilder& graph, const Value& x, size_t k)
{
    // Covers the order among the k values as well as the choice of them, since the indices are
    // expected exactly.
    DemandClearOrder(graph, x, x.dims.size() - 1, k, false);
    const Dims dims = DlSystem::CombineDims(x.dims, {k});
    const auto compute = [&](const Tensors& t) {
        const reference::Selection selection = reference::TopK(t[0], k);
        return Tensors{selection.values, selection.indices};
    };
    const size_t terms = 1 + x.dims.back() / 100;
    // The values are copies of input elements, so this is a move. The final 1 names the indices as
    // the output that no rounding reaches, which the check above has seen to.
    return graph.Add({Op::TOPK_V2,
                      Kind::Moves,
                      {x.id, graph.Int(Signed(k))},
                      {x},
                      {{0, dims, x.type}, {0, dims, kInt}},
                      compute,
                      terms,
                      1});
}

Value RoiAlign(GraphBuilder& graph, const Value& x, const RoiOptions& options)
{
    DlSystem::RoiAlignParms parms;
    parms.pooled_h = options.height;
    parms.pooled_w = options.width;
    parms.sampling_ratio_y = options.samplesY;
    parms.sampling_ratio_x = options.samplesX;
    parms.spatial_scale_y = options.scaleY;
    parms.spatial_scale_x = options.scaleX;

    // Corners lie on quarters of a cell, and within few enough cells for that to be exact in half.
    constexpr size_t kQuarters = 4;
    constexpr size_t kReach = 16;
    // The regions are split evenly over the rows of boxes, so their number has to be a multiple of
    // the rows.
    Tensor corners({options.boxRows, options.regions / options.boxRows, 4});
    for (size_t i = 0; i < corners.values.size(); ++i) {
        // A box is x, y, x, y, so odd positions are vertical. On a width of 10 the draw is from 0
        // to 40 quarters; 13 means 3.25 cells, which a scale of 16 turns into 52.
        const bool vertical = i % 2 != 0;
        const size_t quarters = kQuarters * std::min(x.dims[vertical ? 1 : 2], kReach);
        const auto position = static_cast<double>(graph.Generator()() % (quarters + 1));
        corners.values[i] = position / kQuarters * (vertical ? options.scaleY : options.scaleX);
        // Puts the smaller coordinate first by comparing the second corner with the one two places
        // before. Equal ones stay, so a box may be empty.
        if (i % 4 >= 2 && corners.values[i] < corners.values[i - 2])
            std::swap(corners.values[i], corners.values[i - 2]);
    }
    // Left at zero, so all regions are taken from the first element of the batch.
    const Tensor elements({options.regions});

    const OperandIds parameters{
        graph.Input(corners, x.type).id,  graph.Input(elements, kInt).id,     graph.Int(Signed(options.height)),
        graph.Int(Signed(options.width)), graph.Real(options.scaleY, x.type), graph.Real(options.scaleX, x.type),
        graph.Int(options.samplesY),      graph.Int(options.samplesX),        graph.Bool(false)};
    const size_t terms =
        (x.dims[1] + static_cast<size_t>(options.samplesY)) * (x.dims[2] + static_cast<size_t>(options.samplesX));
    // Just the image is passed as an argument. The corners are captured instead, so the sampled
    // rounding errors before the operation do not touch them and they stay on their quarters.
    return Emit(
        graph, Op::ROI_ALIGN, Kind::Rounds, {x}, parameters,
        {options.regions, options.height, options.width, x.dims[3]},
        [&](const Tensors& t) { return reference::RoiAlign(t[0], corners, elements, parms); }, terms);
}

Value Reshape(GraphBuilder& graph, const Value& x, const Dims& dims, std::optional<size_t> open)
{
    std::vector<int32_t> shape(dims.begin(), dims.end());
    // The host has to infer this dimension, while the reference still gets the full shape: 2 by 12
    // with axis 1 open is sent as 2, -1.
    if (open)
        shape[*open] = -1;
    return Reshaped(graph, Op::RESHAPE, x, {graph.Ints(shape)}, dims);
}

Value Squeeze(GraphBuilder& graph, const Value& x, const Dims& axes)
{
    Dims dims;
    for (size_t axis = 0; axis < x.dims.size(); ++axis) {
        // Without axes all dimensions of size 1 go, otherwise just the named ones, which must be
        // of size 1. From 1, 5, 1, 3 the first leaves 5, 3, and naming axis 0 leaves 5, 1, 3.
        if (axes.empty() ? x.dims[axis] != 1 : std::count(axes.begin(), axes.end(), axis) == 0)
            dims.push_back(x.dims[axis]);
    }
    return Reshaped(graph, Op::SQUEEZE, x, {axes.empty() ? graph.Omitted(kInt) : graph.Ints(axes)},
                    dims.empty() ? Dims{1} : dims);
}

Value Transpose(GraphBuilder& graph, const Value& x, std::vector<uint32_t> order)
{
    // Has to be made before the default is filled in, or the host would never see the order
    // omitted.
    const OperandId parameter = order.empty() ? graph.Omitted(kInt) : graph.Ints(order);
    if (order.empty()) {
        order.resize(x.dims.size());
        // Counting up from the back reverses the axes: three of them become 2, 1, 0.
        std::iota(order.rbegin(), order.rend(), 0U);
    }
    Dims dims;
    for (const uint32_t axis : order)
        dims.push_back(x.dims[axis]);
    return Emit(graph, Op::TRANSPOSE, Kind::Moves, {x}, {parameter}, dims,
                [&](const Tensors& t) { return reference::Permute(t[0], order); });
}

Value Pad(GraphBuilder& graph, const Value& x, const std::vector<std::pair<size_t, size_t>>& paddings)
{
    Dims dims = x.dims;
    Dims amounts;
    for (size_t axis = 0; axis < dims.size(); ++axis) {
        // One row for each axis, with the amounts before and after it. Padding an axis of 5 by 1
        // and 2 adds the row 1, 2 and makes it 8 long. There must be a pair for each axis.
        amounts.insert(amounts.end(), {paddings[axis].first, paddings[axis].second});
        dims[axis] += paddings[axis].first + paddings[axis].second;
    }
    return Emit(graph, Op::PAD, Kind::Moves, {x}, {graph.Ints(amounts, {dims.size(), 2})}, dims,
                [&](const Tensors& t) { return reference::Pad(t[0], paddings); });
}

Values Split(GraphBuilder& graph, const Value& x, Axis axis, size_t count)
{
    Value piece = x;
    // Divides the axis in the piece's shape and keeps the quotient: 12 in 3 pieces makes 4,
    // starting at 0, 4 and 8. The count has to divide the axis, since a remainder would be in no
    // piece.
    const size_t size = piece.dims[AxisOf(x, axis)] /= count;
    const auto compute = [&](const Tensors& t) {
        Tensors pieces;
        for (size_t i = 0; i < count; ++i)
            pieces.push_back(reference::Slice(t[0], AxisOf(x, axis), i * size, size));
        return pieces;
    };
    return graph.Add({Op::SPLIT,
                      Kind::Moves,
                      {x.id, graph.Int(axis), graph.Int(Signed(count))},
                      {x},
                      Values(count, piece),
                      compute});
}

Value Tile(GraphBuilder& graph, const Value& x, const std::vector<int32_t>& multiples)
{
    Dims dims = x.dims;
    // There has to be a multiple for each axis, and none may be negative, as the cast would make
    // it huge.
    for (size_t axis = 0; axis < dims.size(); ++axis)
        dims[axis] *= static_cast<size_t>(multiples[axis]);
    return Emit(graph, Op::TILE, Kind::Moves, {x}, {graph.Ints(multiples)}, dims,
                [&](const Tensors& t) { return reference::Tile(t[0], multiples); });
}

Value Concatenate(GraphBuilder& graph, const Values& parts, size_t axis)
{
    // The other dimensions come from the first part, so there has to be at least one part and the
    // rest must match it.
    Dims dims = parts[0].dims;
    for (size_t i = 1; i < parts.size(); ++i)
        dims[axis] += parts[i].dims[axis];
    return Emit(graph, Op::CONCATENATION, Kind::Moves, parts, {graph.Int(Signed(axis))}, dims,
                [&](const Tensors& t) { return reference::Concatenate(t, axis); });
}

Value Resize(GraphBuilder& graph, const Value& x, size_t height, size_t width, Form form)
{
    // The host takes the width first, unlike this function.
    OperandIds parameters{graph.Int(Signed(width)), graph.Int(Signed(height))};
    // The layout flag comes first, and the full form has two more flags after it, all of them
    // false.
    for (int flags = form == Form::Full ? 3 : form == Form::WithLayout ? 1 : 0; flags > 0; --flags)
        parameters.push_back(graph.Bool(false));

    // A source position is a float, so far along an axis it is too coarse unless the scale is a power of two.
    constexpr size_t kReach = 32;
    for (const auto& [from, to] : {std::pair(x.dims[1], height), std::pair(x.dims[2], width)}) {
        int exponent = 0;
        // A power of two has the fraction 0.5. Going from 64 to 16 is a scale of 4 and passes;
        // from 48 to 32 it is 1.5, with the fraction 0.75, and 48 is beyond the reach, so that is
        // turned down. Up to 32 cells any scale will do.
        const bool exact = std::frexp(static_cast<double>(from) / static_cast<double>(to), &exponent) == 0.5;
        Demand(exact || from <= kReach, "the source positions would be rounded too much");
    }
    return Emit(graph, Op::RESIZE_BILINEAR, Kind::Rounds, {x}, parameters, {x.dims[0], height, width, x.dims[3]},
                [&](const Tensors& t) { return reference::ResizeBilinear(t[0], height, width); });
}

} // namespace graphs
