/*
 * Grows a random operation graph from a seed. Generate runs attempts inside the builder's Try; an
 * attempt draws an operation, takes its operands mostly from the tensors already in m_Values, and
 * appends the results there for later attempts to read. A combination that the operation, a Demand
 * or the filter refuses costs only that attempt, so the draw functions need not rule out each
 * unsupported case. At the end some tensors become outputs. The draws share one random sequence,
 * so adding, removing or reordering one changes the graphs that seeds give.
 */
#include "system/graphs/RandomGraph.h"

#include "system/graphs/HostOperations.h"

#include <algorithm>
#include <set>

namespace graphs {
namespace {

// Also the largest number of pieces that a SPLIT may have.
constexpr size_t kMaxOperations = 8;
// Refused attempts count too, so a strict filter ends in a smaller graph, not in an endless loop.
constexpr size_t kMaxAttempts = 60;
constexpr size_t kMaxRank = 4;
// Holds only without an image width, since stretched tensors are meant to be large.
constexpr size_t kMaxSmallElements = 20'000;
// A batch element takes kernels of its own, so graphs with thousands of them are slow to create.
constexpr size_t kMaxBatch = 40;

// Listed more than once to be drawn more often.
constexpr Op kTypes[] = {
    Op::ABS,
    Op::ADD,
    Op::ADD,
    Op::ADD,
    Op::ARGMAX,
    Op::ARGMIN,
    Op::AVERAGE_POOL_2D,
    Op::CONCATENATION,
    Op::CONCATENATION,
    Op::CONCATENATION,
    Op::CONV_2D,
    Op::CONV_2D,
    Op::CONV_2D,
    Op::CONV_2D,
    Op::DEPTHWISE_CONV_2D,
    Op::DEPTHWISE_CONV_2D,
    Op::EXP,
    Op::FLOOR,
    Op::FULLY_CONNECTED,
    Op::FULLY_CONNECTED,
    Op::FULLY_CONNECTED,
    Op::L2_NORMALIZATION,
    Op::L2_POOL_2D,
    Op::LOCAL_RESPONSE_NORMALIZATION,
    Op::LOG,
    Op::LOGISTIC,
    Op::LSTM,
    Op::LSTM,
    Op::MAX_POOL_2D,
    Op::MAXIMUM,
    Op::MUL,
    Op::NEG,
    Op::PAD,
    Op::PAD,
    Op::PRELU,
    Op::PRELU,
    Op::RELU,
    Op::RELU1,
    Op::RELU6,
    Op::RESHAPE,
    Op::RESHAPE,
    Op::RESHAPE,
    Op::RESIZE_BILINEAR,
    Op::ROI_ALIGN,
    Op::RSQRT,
    Op::SIN,
    Op::SOFTMAX,
    Op::SPLIT,
    Op::SPLIT,
    Op::SQRT,
    Op::SQUEEZE,
    Op::SUB,
    Op::TANH,
    Op::TILE,
    Op::TOPK_V2,
    Op::TRANSPOSE,
    Op::TRANSPOSE,
};

// Arguments of one call are evaluated in no fixed order, so no two of them draw random numbers.
class Generator {
public:
    Generator(unsigned seed, const RandomGraphOptions& options)
        : m_Graph(seed, false, options.filter), m_ImageWidth(options.imageWidth)
    {
        Plan().relaxed = OneIn(3);
        Plan().preference = static_cast<int32_t>(Below(3));
        // Most float tensors share one type because Partner joins only tensors of equal type; a
        // free choice for each input would leave fewer pairs.
        m_Type = OneIn(4) ? kHalf : kFloat;
    }

    // Can be called once for each Generator, since the plan is moved out of the builder at the
    // end.
    GraphPlan Generate()
    {
        const size_t operations = 1 + Below(kMaxOperations);
        for (size_t attempt = 0; attempt < kMaxAttempts && Plan().operations.size() < operations; ++attempt) {
            // Try is given no access to m_Values, so whatever a refused attempt kept there, new
            // inputs included, is cut off below. Otherwise later attempts could read tensors of an
            // operation that was given up.
            const size_t before = m_Values.size();
            const bool added = m_Graph.Try([&] {
                for (const Value& result : DrawNext())
                    Keep(result);
            });
            if (!added)
                m_Values.resize(before);
        }
        ChooseOutputs();
        return std::move(Plan());
    }

private:
    GraphPlan& Plan() { return m_Graph.Plan(); }
    // `count` must be at least 1, as it divides.
    size_t Below(size_t count) { return m_Graph.Generator()() % count; }
    bool OneIn(size_t count) { return Below(count) == 0; }

    // A list of one type settles T by itself. Where a list mixes types, such as 1 and a size_t,
    // the caller has to name T.
    template <typename T = size_t>
    T OneOf(std::initializer_list<T> choices)
    {
        return choices.begin()[Below(choices.size())];
    }

    // Each divisor is equally likely, 1 and the number itself included: 12 gives one of 1, 2, 3,
    // 4, 6 and 12. The number must not be 0, which would leave nothing to draw from.
    size_t Divisor(size_t number)
    {
        Dims divisors;
        for (size_t divisor = 1; divisor <= number; ++divisor) {
            if (number % divisor == 0)
                divisors.push_back(divisor);
        }
        return divisors[Below(divisors.size())];
    }

    // A number that, times `factor`, is close to one of the limits that follow from the image's width.
    size_t NearLimit(size_t factor)
    {
        const size_t limit = m_ImageWidth * OneOf({1, 1, 1, 1, 2, 2, 3, 4, 4, 8, 16}) / OneOf({1, 1, 1, 2, 4});
        // The maximum keeps the sum at 5 or more before 4 is taken off, so the unsigned result is
        // at least 1. A limit of 16384 and a factor of 5 give 3276, and the offsets spread that
        // from 3272 to 3281.
        return std::max<size_t>(limit / factor + OneOf({0, 3, 3, 4, 4, 4, 5, 5, 8, 9}), 5) - 4;
    }

    // One of the choices, or now and then a number near a limit.
    size_t Size(std::initializer_list<size_t> choices, size_t factor = 1)
    {
        // `factor` is what the size will be multiplied by, so that the product, not the size
        // alone, comes near a limit.
        return m_ImageWidth != 0 && OneIn(8) ? NearLimit(factor) : OneOf(choices);
    }

    size_t Channels() { return OneOf({1, 1, 2, 3, 3, 4, 4, 5, 6, 7, 8, 8, 9, 12, 13, 16, 16, 21, 32}); }

    // `rank` must be at least 1, as a last axis is taken for granted.
    Dims Shape(size_t rank)
    {
        const bool stretched = m_ImageWidth != 0 && !OneIn(3);
        Dims dims(rank);
        for (size_t& size : dims)
            size = stretched ? OneOf({1, 1, 1, 2, 3, 5}) : OneOf({1, 1, 2, 2, 3, 3, 4, 5, 6, 7, 8, 9, 10, 15, 26});
        // Axes ahead of the last three stay at 3 or less, so the two of rank 5 multiply to at most
        // 9, well below kMaxBatch.
        for (size_t axis = 0; axis + 3 < rank; ++axis)
            dims[axis] = OneOf({1, 1, 1, 2, 2, 3});
        if (!stretched || OneIn(2))
            dims.back() = Channels();
        // One of the last three axes is brought near a limit. For the last axis, the limit is
        // divided by the size of the axis before it; for the one before it, by the channels in
        // groups of four, so 5 channels count as 2 and a limit of 8192 gives about 4096. The third
        // from the end is not divided, nor is one in three of the others.
        if (stretched) {
            const size_t fromEnd = Below(std::min<size_t>(rank, 3));
            const size_t rowFactor = fromEnd == 0 ? DlSystem::IndexBackward(dims, 1, 1) : (dims.back() + 3) / 4;
            DlSystem::AssignBackward(dims, fromEnd, NearLimit(fromEnd < 2 && !OneIn(3) ? rowFactor : 1));
        }
        return dims;
    }

    // The one place where m_Values grows, so the size checks cover new inputs and results alike.
    // It returns a copy, which stays valid when the vector reallocates.
    Value Keep(const Value& value)
    {
        Demand(m_ImageWidth != 0 || DlSystem::DimSize(value.dims) <= kMaxSmallElements, "a tensor is too large");
        Demand(DlSystem::BatchSize(value.dims, 3) <= kMaxBatch, "a batch is too large");
        return m_Values.emplace_back(value);
    }

    Value NewInput(const Dims& dims, OperandType type)
    {
        // Large integers do not survive a float, and few make ties.
        const double bound = type != kInt ? OneOf({1.0, 2.0, 2.0, 8.0}) : OneOf({5.0, 2e9});
        return Keep(m_Graph.Input(dims, type, OneIn(4) ? bound / 8 : -bound, bound));
    }

    // One of the graph's tensors that fits, the recent ones more often.
    std::optional<Value> Existing(const std::function<bool(const Value&)>& fits)
    {
        Values candidates;
        std::copy_if(m_Values.begin(), m_Values.end(), std::back_inserter(candidates), fits);
        if (candidates.empty())
            return std::nullopt;
        // The newest fit gets half of the draws and a share of the rest, which favours long chains
        // of operations.
        return OneIn(2) ? candidates.back() : candidates[Below(candidates.size())];
    }

    // The main operand of an operation. Rank 0 stands for any.
    Value Operand(size_t rank = 0, bool mayBeInt = false)
    {
        const std::optional<Value> existing = Existing([&](const Value& value) {
            return (rank == 0 || value.dims.size() == rank) && (mayBeInt || value.type != kInt);
        });
        if (existing && !OneIn(12))
            return *existing;
        // A new input beside tensors that do not fit starts a separate branch, so three such
        // attempts in four end here. An empty graph has to begin with an input.
        Demand(m_Values.empty() || existing || OneIn(4), "no tensor fits");
        const OperandType type = mayBeInt && OneIn(3) ? kInt : OneIn(16) ? OneOf({kFloat, kHalf}) : m_Type;
        const Dims dims = Shape(rank != 0 ? rank : OneIn(20) ? kMaxRank + 1 : OneOf({1, 2, 2, 3, 3, 4, 4, 4}));
        // A logarithm leaves infinities in the padding channels.
        if (type != kInt && OneIn(3))
            return Keep(Unary(m_Graph, Op::LOG, m_Graph.Input(dims, type, 0.2, 3)));
        return NewInput(dims, type);
    }

    // A further operand: one of the graph's tensors that fits, or a new input of the given shape.
    Value Partner(const Value& x, const Dims& dims, const std::function<bool(const Dims&)>& fits)
    {
        // One time in three, x may be its own partner, as in x + x.
        const bool mayRepeat = OneIn(3);
        const std::optional<Value> existing = Existing([&](const Value& value) {
            return value.type == x.type && (mayRepeat || value.id != x.id) && fits(value.dims);
        });
        // An existing tensor may differ in shape from `dims` as far as `fits` allows; only a new
        // input is sure to have it.
        return existing && !OneIn(4) ? *existing : NewInput(dims, x.type);
    }

    Value Partner(const Value& x, const Dims& dims)
    {
        return Partner(x, dims, [&](const Dims& other) { return other == dims; });
    }

    Activation AnyActivation() { return OneOf({kNone, kNone, kNone, kRelu, kRelu1, kRelu6}); }
    Form AnyForm() { return OneOf({Form::Short, Form::WithLayout, Form::Full}); }

    Axis AnyAxis(const Value& x)
    {
        // Rank 4 gives -4 to 3, so each axis can come up in both notations.
        return static_cast<Axis>(Below(2 * x.dims.size())) - static_cast<Axis>(x.dims.size());
    }

    std::optional<Axis> LastAxis(const Value& x)
    {
        return OneOf<std::optional<Axis>>({std::nullopt, -1, static_cast<Axis>(x.dims.size()) - 1});
    }

    Window AnyWindow(bool dilates)
    {
        // A braced list is evaluated from left to right, unlike the arguments of a call, so it may
        // hold several draws.
        Window window{{}, {}, OneOf({kExplicit, kSame, kValid}), AnyActivation(), AnyForm()};
        for (Span* span : {&window.y, &window.x}) {
            *span = {Size({1, 1, 2, 3, 3, 3, 4, 5, 7}), Size({1, 1, 1, 2, 2, 3}), Size({0, 0, 1, 1, 2, 3})};
            // Assigning the span has set its dilation to 1, which stays for pools and for the
            // shorter forms.
            if (dilates && window.form == Form::Full)
                span->dilation = Size({1, 1, 2, 3});
        }
        if (OneIn(2))
            window.y = window.x;
        return window;
    }

    Value DrawBinary(Op type)
    {
        Value a = Operand();
        // These two get operands of equal shape; the code below also makes shapes that broadcast.
        if (type == Op::MUL || type == Op::SUB) {
            const Value b = Partner(a, a.dims);
            return Binary(m_Graph, type, a, b, AnyActivation());
        }

        Dims dims = a.dims;
        if (!OneIn(3)) {
            dims = Shape(1 + Below(kMaxRank));
            // Shapes are matched from the last axis. Where `a` has a size other than 1, the
            // operand gets that size or 1; where `a` has 1, it may keep its random size, so that
            // `a` is the one repeated. With `a` as (2, 1, 8), a drawn (5, 3, 4) can become (2, 3,
            // 1), and the result is (2, 3, 8).
            for (size_t i = 0; i < std::min(dims.size(), a.dims.size()); ++i) {
                const size_t own = DlSystem::IndexBackward(a.dims, i, 1);
                if (own != 1 || OneIn(2))
                    DlSystem::AssignBackward(dims, i, OneIn(3) ? 1 : own);
            }
        }
        // Two times in three the slopes are constants. They are kept, so later operations may read
        // them too.
        if (type == Op::PRELU && !OneIn(3))
            return Binary(m_Graph, type, a, Keep(Weights(m_Graph, dims, a.type, 3, OneIn(6))));

        Value b = Partner(a, dims, [&](const Dims& other) { return DlSystem::AreBroadcastable(a.dims, other); });
        if (OneIn(2))
            std::swap(a, b);
        return Binary(m_Graph, type, a, b, AnyActivation());
    }

    Value DrawConvolution(Op type)
    {
        // Rank 4 is needed for the width in dims[2] and the channels in dims[3], both read below.
        const Value x = Operand(kMaxRank);
        const Window window = AnyWindow(true);
        const bool quantized = OneIn(8);
        const size_t channels = OneIn(20) ? Size({64, 256}) : OneIn(4) ? Size({16, 32}, x.dims[2]) : Channels();
        // A multiplier other than 1 is asked for only where the input has a single channel.
        return type == Op::CONV_2D ? Convolution(m_Graph, x, channels, window, quantized)
                                   : Depthwise(m_Graph, x, x.dims[3] == 1 ? channels : 1, window, quantized);
    }

    Value DrawFullyConnected()
    {
        const Value x = Operand();
        // Each choice divides the number of elements, so a row has a whole number of features: (6,
        // 4) cut into 8 rows has 3. The divisor is drawn even when another entry is picked.
        const size_t rows = OneOf<size_t>({1, x.dims[0], x.dims[0], x.dims[0], Divisor(DlSystem::DimSize(x.dims))});
        Demand(rows <= kMaxBatch, "a batch is too large");
        const size_t units = OneIn(3) ? Size({4, 8, 70}) : Channels();
        const Dims output = rows == 1 && OneIn(3) ? Dims{units} : Dims{rows, units};
        const Activation activation = AnyActivation();
        return FullyConnected(m_Graph, x, output, activation, OneIn(8));
    }

    Values DrawLstm()
    {
        // Rounds up to a multiple of 4, such as 5 to 8. It is applied to new inputs only; a row
        // already in the graph may have another length.
        const auto rounded = [](size_t size) { return (size + 3) / 4 * 4; };
        const auto isRow = [](const Dims& dims) { return dims.size() == 2 && dims[0] == 1; };
        const std::optional<Value> row = Existing([&](const Value& value) { return isRow(value.dims); });
        Demand(m_Values.empty() || row || OneIn(4), "no tensor fits");
        const Value x = row ? *row : NewInput({1, rounded(Size({4, 8, 20}))}, m_Type);
        const Value cells = Partner(x, {1, rounded(Size({4, 8, 12}))}, isRow);

        // The length of the cell state sets the number of units.
        LstmOptions options{cells.dims[1], OneIn(2), false, OneIn(3), OneOf({0.0, 0.75})};
        if (options.projection) {
            options.projectionBias = OneIn(2);
            options.projectionClip = OneOf({0.0, 0.25});
        }
        // With a projection the output state may have a length of its own; without one it takes
        // the shape of the cell state.
        const Value state = options.projection ? Partner(x, {1, Size({1, 3, 4, 6})}, isRow) : Partner(x, cells.dims);
        return Lstm(m_Graph, x, state, cells, options);
    }

    // The first dimension stays and the rest is split into factors, so the number of elements
    // cannot change. For (2, 3, 4), 12 are left; the divisors 3 and 2 leave 2, which gives (2, 3,
    // 2, 2). At most two divisors are drawn, so the rank ends at 4 or less.
    Value DrawReshape()
    {
        const Value x = Operand(0, true);
        Dims dims{x.dims[0]};
        size_t left = DlSystem::DimSize(x.dims) / x.dims[0];
        for (size_t more = Below(kMaxRank); more > 1; --more)
            left /= dims.emplace_back(Divisor(left));
        // A remainder of 1 may be dropped; a larger one has to become a dimension.
        if (left != 1 || OneIn(2))
            dims.push_back(left);
        return Reshape(m_Graph, x, dims, OneIn(3) ? std::optional(Below(dims.size())) : std::nullopt);
    }

    Value DrawConcatenation()
    {
        Values parts{Operand()};
        const size_t axis = Below(parts[0].dims.size());
        for (size_t more = OneOf({1, 1, 2, 3}); more > 0; --more) {
            // An inserted part may have become parts[0], which does no harm: the parts agree on
            // all axes but this one, and its size is drawn anew.
            Dims dims = parts[0].dims;
            dims[axis] = Size({1, 2, 3, 4, 5, 8});
            // Takes the shape by value to overwrite the axis that is free to differ. The ranks are
            // compared first, because `axis` may lie beyond the end of a shorter shape.
            const Value part = Partner(parts[0], dims, [&](Dims other) {
                if (other.size() == dims.size())
                    other[axis] = dims[axis];
                return other == dims;
            });
            parts.insert(OneIn(2) ? parts.begin() : parts.end(), part);
        }
        return Concatenate(m_Graph, parts, axis);
    }

    // Those with one parameter for each axis.
    Value DrawByAxis(Op type)
    {
        const Value x = Operand(0, type == Op::SQUEEZE);
        Dims squeezed;
        std::vector<uint32_t> order;
        std::vector<int32_t> multiples;
        std::vector<std::pair<size_t, size_t>> paddings;
        // The parameters of all four types are drawn, though `type` uses only one set.
        for (uint32_t axis = 0; axis < x.dims.size(); ++axis) {
            if (x.dims[axis] == 1 && OneIn(2))
                squeezed.push_back(axis);
            // Inserting each axis at a random place among those before it yields a permutation: 1
            // put before 0 gives (1, 0), and 2 put between them (1, 2, 0).
            order.insert(order.begin() + static_cast<ptrdiff_t>(Below(axis + 1)), axis);
            multiples.push_back(static_cast<int32_t>(Size({1, 1, 1, 2, 2, 3}, x.dims[axis])));
            paddings.push_back(OneIn(2) ? std::pair<size_t, size_t>{Size({0, 1, 2, 4}), Size({0, 1, 3})}
                                        : std::pair<size_t, size_t>{});
        }
        switch (type) {
        case Op::SQUEEZE: return Squeeze(m_Graph, x, squeezed);
        case Op::TRANSPOSE: return OneIn(6) ? Transpose(m_Graph, x) : Transpose(m_Graph, x, order);
        case Op::TILE: return Tile(m_Graph, x, multiples);
        default: return Pad(m_Graph, x, paddings);
        }
    }

    // An activation right after a convolution or the like may be fused into it.
    Values DrawNext()
    {
        constexpr Op kFusing[] = {Op::CONV_2D, Op::DEPTHWISE_CONV_2D, Op::FULLY_CONNECTED, Op::SOFTMAX, Op::RESHAPE};
        // Tensors stay in m_Values only after an attempt that added an operation, so if there are
        // any, operations.back() exists. Results are kept after the operands, so m_Values.back()
        // is what that operation gave.
        const bool mayFuse = !m_Values.empty() && m_Values.back().type != kInt &&
                             std::count(std::begin(kFusing), std::end(kFusing), Plan().operations.back().type) != 0;
        if (mayFuse && OneIn(3))
            return {Unary(m_Graph, OneOf({Op::RELU, Op::RELU1, Op::LOGISTIC, Op::TANH}), m_Values.back())};
        return Draw(kTypes[Below(std::size(kTypes))]);
    }

    Values Draw(Op type)
    {
        switch (type) {
        case Op::ADD:
        case Op::MUL:
        case Op::SUB:
        case Op::MAXIMUM:
        case Op::PRELU: return {DrawBinary(type)};
        case Op::CONV_2D:
        case Op::DEPTHWISE_CONV_2D: return {DrawConvolution(type)};
        case Op::SQUEEZE:
        case Op::TRANSPOSE:
        case Op::TILE:
        case Op::PAD: return {DrawByAxis(type)};
        case Op::FULLY_CONNECTED: return {DrawFullyConnected()};
        case Op::LSTM: return DrawLstm();
        case Op::RESHAPE: return {DrawReshape()};
        case Op::CONCATENATION: return {DrawConcatenation()};
        case Op::AVERAGE_POOL_2D:
        case Op::L2_POOL_2D:
        case Op::MAX_POOL_2D:
        case Op::L2_NORMALIZATION:
        case Op::RESIZE_BILINEAR:
        case Op::ROI_ALIGN: return DrawOn(type, Operand(kMaxRank));
        // Of the types that end up here, only these two may be given an integer tensor.
        default: return DrawOn(type, Operand(0, type == Op::NEG || type == Op::TOPK_V2));
        }
    }

    Values DrawOn(Op type, const Value& x)
    {
        switch (type) {
        case Op::AVERAGE_POOL_2D:
        case Op::L2_POOL_2D:
        case Op::MAX_POOL_2D: return {Pool(m_Graph, type, x, AnyWindow(false))};
        case Op::ARGMAX:
        case Op::ARGMIN: return {ArgReduce(m_Graph, type, x, AnyAxis(x))};
        case Op::TOPK_V2:
            // k lies between 1 and the last dimension, and half of the time it is at most 3.
            return TopK(m_Graph, x, 1 + Below(OneIn(2) ? x.dims.back() : std::min<size_t>(x.dims.back(), 3)));
        case Op::SOFTMAX: return {Softmax(m_Graph, x, LastAxis(x))};
        case Op::L2_NORMALIZATION: return {L2Normalization(m_Graph, x, LastAxis(x))};
        case Op::LOCAL_RESPONSE_NORMALIZATION: {
            const size_t radius = Size({0, 1, 2, 2, 3, 5, 20});
            const double terms[] = {OneOf({1.0, 2.5}), OneOf({0.125, 1.0}), OneOf({0.5, 0.75, 1.0})};
            return {ResponseNormalization(m_Graph, x, radius, terms[0], terms[1], terms[2], LastAxis(x))};
        }
        case Op::SPLIT: {
            const Axis axis = AnyAxis(x);
            // Adding the rank and taking the remainder turns both notations into an index: with
            // rank 4, -1 becomes 3, and 2 becomes 6 and then 2 again. A divisor of that dimension
            // gives pieces of equal size.
            const size_t count =
                Divisor(x.dims[static_cast<size_t>(axis + static_cast<Axis>(x.dims.size())) % x.dims.size()]);
            Demand(count <= kMaxOperations, "too many pieces");
            return Split(m_Graph, x, axis, count);
        }
        case Op::RESIZE_BILINEAR: {
            const Dims sides{Size({1, 2, 5, 8, x.dims[1], 2 * x.dims[1]}),
                             Size({1, 3, 7, 12, x.dims[2], 2 * x.dims[2]})};
            return {Resize(m_Graph, x, sides[0], sides[1], AnyForm())};
        }
        case Op::ROI_ALIGN:
            // The numbers of regions are even, so they can be divided into one or two rows of
            // boxes.
            return {
                RoiAlign(m_Graph, x,
                         {OneOf<size_t>({2, 4, 6}), Size({1, 2, 3}), Size({1, 2, 4}), OneOf({0, 1, 2}),
                          OneOf({0, 1, 3}), OneOf({0.5F, 1.0F, 4.0F}), OneOf({1.0F, 2.0F}), OneOf<size_t>({1, 2})})};
        default: return {Unary(m_Graph, type, x)};
        }
    }

    // Nearly all that nothing reads, and some that is read as well, in any order. Rarely an input or a constant.
    void ChooseOutputs()
    {
        std::set<OperandId> read;
        for (const GraphPlan::Operation& operation : Plan().operations)
            read.insert(operation.inputs.begin(), operation.inputs.end());

        Values outputs;
        for (const Value& value : m_Values) {
            const bool given = Plan().operands[value.id].hasData;
            // The newest tensor becomes an output without a draw, so a graph that has tensors also
            // has an output.
            const bool last = &value == &m_Values.back();
            if (last || (read.count(value.id) == 0 ? !OneIn(10) : OneIn(given ? 20 : 3)))
                outputs.insert(outputs.begin() + static_cast<ptrdiff_t>(Below(outputs.size() + 1)), value);
        }
        for (const Value& value : outputs)
            m_Graph.Output(value);
    }

    GraphBuilder m_Graph;
    size_t m_ImageWidth;
    OperandType m_Type; // of most float tensors
    // What later operations may read, oldest first. The input of a LOG that Operand adds is left
    // out; only its result is here.
    Values m_Values;
};

} // namespace

GraphPlan RandomGraph(unsigned seed, const RandomGraphOptions& options)
{
    return Generator(seed, options).Generate();
}

std::vector<Op> RandomOperationTypes()
{
    std::set<Op> types(std::begin(kTypes), std::end(kTypes));
    // Not in kTypes, as it is not drawn by itself but comes with quantised weights.
    types.insert(Op::DEQUANTIZE);
    return {types.begin(), types.end()};
}

} // namespace graphs
