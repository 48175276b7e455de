/*
 * Builds graphs of one operation from short operand descriptions and turns the outcome of
 * translation into text that tests compare with strings. An OperationSpec becomes a host graph
 * through ToGraph, and SupportLevels or Translated passes that graph to a fresh GraphTranslation.
 * Translated hands a successful network to Describe, which writes one record per layer and leaves
 * the part that depends on the layer type to Fields. Spans have their own Describe, which Fields
 * uses for constants, weights and biases, so a changed text format shows in many expected strings
 * at once.
 */
#include "accelerator/Operations.h"

#include "core/Error.h"
#include "core/Half.h"
#include "core/network/Layers.h"

#include <numeric>

namespace test {
namespace {

using namespace DlSystem;
using namespace DlSystem::LayerDescriptor;

// The separator goes before each element but the first, so {1, 2, 3} gives "1,2,3" and an empty
// list gives an empty text.
template <typename List>
std::string Joined(const List& list, const char* separator = ",")
{
    std::string text;
    for (size_t i = 0; i < list.size(); ++i)
        text += JoinText(i ? separator : "", list[i]);
    return text;
}

// Pairs are horizontal x vertical.
std::string Fields(const Descriptor* layer)
{
    // The texts begin with a space because Describe appends them directly to the brace that closes
    // the shape.
    if (auto* l = dynamic_cast<const Neuron*>(layer)) {
        const ActivationFunction& f = l->activation;
        return JoinText(" f", ToCode(f.type), " ", Joined(std::vector{f.a, f.b, f.min_clamp, f.max_clamp}));
    }
    if (auto* l = dynamic_cast<const Convolutional*>(layer)) {
        const ConvParms& p = l->parms;
        // The filter shows its extent, not its values, which keeps the record short for big
        // weights.
        return JoinText(" size ", p.kernel_size, "x", p.kernel_size_y, " stride ", p.stride, "x", p.stride_y, " pad ",
                        p.padding, "x", p.padding_y, " s", ToCode(p.padding_strategy), " dilation ", p.dilation_x, "x",
                        p.dilation_y, " groups ", p.groups, " depth ", p.output_depth, " ",
                        DimString(l->weights.at(0)->extent()));
    }
    if (auto* l = dynamic_cast<const Pooling*>(layer)) {
        const PoolingParms& p = l->parms;
        return JoinText(" t", ToCode(p.type), " size ", p.size_x, "x", p.size_y, " stride ", p.stride_x, "x",
                        p.stride_y, " pad ", p.pad_x, "x", p.pad_y, " s", ToCode(p.padding_size_strategy));
    }
    if (auto* l = dynamic_cast<const RoiAlign*>(layer)) {
        const RoiAlignParms& p = l->parms;
        return JoinText(" size ", p.pooled_w, "x", p.pooled_h, " ratio ", p.spatial_scale_x, "x", p.spatial_scale_y,
                        " samples ", p.sampling_ratio_x, "x", p.sampling_ratio_y);
    }
    if (auto* l = dynamic_cast<const Pad*>(layer)) {
        std::string text;
        // One pair per dimension: {{0, 0}, {1, 2}} becomes " 0+0 1+2".
        for (const auto& [before, after] : l->parms.paddings)
            text += JoinText(" ", before, "+", after);
        return text;
    }
// Expands to an if whose body returns, so a layer of another type falls through to the next use.
// The arguments are evaluated inside that if and can therefore use `l`. The first matching cast
// wins, which makes the order matter for records that derive from one another.
#define FIELDS(Record, ...)                                                                                            \
    if (auto* l = dynamic_cast<const Record*>(layer))                                                                  \
    return JoinText(" ", __VA_ARGS__)
    FIELDS(ElementwiseOp, "op", ToCode(l->op));
    FIELDS(ElementwiseBinaryOp, "op", ToCode(l->op));
    FIELDS(ElementwiseUnaryOp, "op", ToCode(l->op));
    FIELDS(Const, Describe(l->value));
    // The precision appears as its element size, so two precisions of equal size read the same.
    FIELDS(Cast, "bytes ", elementSize(l->precision));
    FIELDS(Permute, Joined(l->parms.order));
    // The output names are written here because Describe prints input names but, of the outputs,
    // just the first one's shape.
    FIELDS(Slice, "axis ", l->axis, " at ", Joined(l->slice_points), " to ", Joined(l->GetOutputs()));
    FIELDS(Tile, Joined(l->parms.multiples));
    FIELDS(Concat, "axis ", l->axis);
    FIELDS(Scaling, l->parms.scale_w, "x", l->parms.scale_h);
    FIELDS(SoftMax, "axis ", l->axis);
    FIELDS(CMRN, "size ", l->size, " k ", l->k, " alpha ", l->alpha, " beta ", l->beta);
    FIELDS(ArgMax, "axis ", l->parms.axis, " op", ToCode(l->parms.op));
    FIELDS(Topk, "k ", l->parms.k, " to ", Joined(l->GetOutputs()));
    // A null bias prints as "none".
    FIELDS(FullyConnected, "axis ", l->axis, " ", Describe(l->weights.at(0)), " ", Describe(l->bias));
    FIELDS(LSTM, "norm ", Describe(l->normalization_weights));
#undef FIELDS
    return "";
}

} // namespace

Arg T(Shape shape, OperandType type)
{
    return {Arg::Runtime, type, std::move(shape)};
}

Arg W(Shape shape, OperandType type, double first)
{
    // Starting at size_t{1} carries the product in size_t and gives an empty shape one value.
    // W({2, 3}, kFloat, 10) holds 10 to 15.
    Values values(std::accumulate(shape.begin(), shape.end(), size_t{1}, std::multiplies<>()));
    std::iota(values.begin(), values.end(), first);
    return {Arg::Constant, type, std::move(shape), std::move(values)};
}

Arg Ints(Values values)
{
    return {Arg::Constant, kInt, {static_cast<uint32_t>(values.size())}, values};
}

// ToGraph creates such an operand but neither marks it as an input nor gives it values.
Arg Omitted(Shape shape, OperandType type)
{
    return {Arg::Omitted, type, std::move(shape)};
}

// Works on a copy, so one base spec can serve many variants. An index past the last input throws
// instead of adding an operand.
OperationSpec OperationSpec::With(size_t input, Arg arg) const
{
    OperationSpec changed = *this;
    changed.inputs.at(input) = std::move(arg);
    return changed;
}

Graph OperationSpec::ToGraph() const
{
    Graph graph;
    VeltoHost::OperandIds in;
    VeltoHost::OperandIds out;
    // Operands are created in list order, inputs before outputs, and expected ids depend on it:
    // the 23 inputs of Lstm() come first, so its outputs are 23 to 26.
    for (const Arg& arg : inputs) {
        in.push_back(graph.Tensor(arg.shape, arg.type));
        if (arg.kind == Arg::Runtime)
            graph.MarkInput(in.back());
        if (arg.kind == Arg::Constant)
            graph.At(in.back()).SetValues(arg.values);
    }
    // An omitted output stays a plain tensor that the graph does not export.
    for (const Arg& arg : outputs)
        out.push_back(arg.kind == Arg::Omitted ? graph.Tensor(arg.shape, arg.type) : graph.Output(arg.shape, arg.type));
    graph.Add(code, in, out);
    return graph;
}

OperationSpec Lstm(bool projection, std::vector<Arg> normalization, OperandType type)
{
    // Output width: the projection turns the 2 units into 3 values; without it the output is as
    // wide as the units.
    const uint32_t out = projection ? 3 : 2;
    OperationSpec lstm = {Op::LSTM, {T({1, 3}, type)}, {}};
    const auto weights = [&](int count, const Shape& shape, bool present = true) {
        // The size is read before the push, so it is the index of the new operand. Omitted
        // operands advance it too: the first bias is input 12 and starts at 120.
        for (int i = 0; i < count; ++i)
            lstm.inputs.push_back(present ? W(shape, type, 10.0 * lstm.inputs.size()) : Omitted());
    };
    weights(4, {2, 3});
    weights(4, {2, out});
    weights(3, {2}, false);
    weights(4, {2});
    weights(1, {out, 2}, projection);
    weights(1, {out}, projection);
    lstm.inputs.insert(lstm.inputs.end(), {T({1, out}, type), T({1, 2}, type), 4, 0.5F, 0.25F});
    // Normalization operands come after the 23 fixed ones and leave their indexes alone.
    lstm.inputs.insert(lstm.inputs.end(), normalization.begin(), normalization.end());
    lstm.outputs = {T({1, 8}, type), T({1, out}, type), T({1, 2}, type), T({1, out}, type)};
    return lstm;
}

// Callers get the levels alone; the performance figures and the return value are dropped.
std::vector<OSL> SupportLevels(Graph& graph)
{
    std::vector<OSL> levels;
    std::vector<float> performance;
    GraphTranslation().translate(graph, levels, performance);
    return levels;
}

std::string Translated(Graph& graph)
{
    NetworkDescriptor net;
    std::vector<GraphTranslation::Output> outputs;
    return GraphTranslation().translate(graph, net, outputs) ? Describe(net) : "refused";
}

std::string Describe(const NetworkDescriptor& net)
{
    std::vector<std::string> records;
    for (const Descriptor* layer : net.GetLayers())
        if (!dynamic_cast<const Input*>(layer))
            records.push_back(JoinText(layer->GetType(), " ", layer->GetName(), "(", Joined(layer->GetInputs()), ") {",
                                       Joined(layer->GetOutputDim(0)), "}", Fields(layer)));
    // Input layers were skipped above, so a network of nothing but inputs gives an empty text.
    return Joined(records, "; ");
}

std::string Describe(const SpanPtr& span)
{
    if (!span)
        return "none";
    // Halves are converted to float and marked, as in "half 1x3:-0.5,-64,63.5". A span that is
    // neither HalfSpan nor FloatSpan makes the reference cast throw std::bad_cast.
    auto* halves = dynamic_cast<HalfSpan*>(span.get());
    std::vector<float> values;
    for (size_t i = 0; i < span->size(); ++i)
        values.push_back(halves ? HalfToFloat(halves->data()[i]) : dynamic_cast<FloatSpan&>(*span).data().get()[i]);
    return JoinText(halves ? "half " : "", Joined(span->extent(), "x"), ":", Joined(values));
}

} // namespace test
