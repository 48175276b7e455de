// Graphs at each limit of the device and of the kernels, and just beyond it. What is supported must be created and,
// where it is small enough to compute, be right.
#include "system/Verdict.h"
#include "system/graphs/HostOperations.h"

#include <gmock/gmock.h>

namespace graphs {
namespace {

// Most limits below are multiples or fractions of these two. The second is the largest signed
// 16-bit integer, which bounds the window parameters.
constexpr size_t kSide = 16384;
constexpr size_t kShort = 32767;

struct Variant {
    bool relaxed;
    OperandType type;
};
// Limits are tried with these in rotation, the costly ones with the first alone, and the odd
// graphs with all three. The half variant is not relaxed as well.
constexpr Variant kVariants[] = {{false, kFloat}, {true, kFloat}, {false, kHalf}};

// What a case writes its graph with.
struct Sketch : GraphBuilder {
    // The seed is fixed, so a case draws the same values on each run. No filter is passed, because
    // the tests must also be able to plan graphs that the accelerator refuses.
    explicit Sketch(Variant variant) : GraphBuilder(1, variant.relaxed), type(variant.type) {}

    Value In(const Dims& dims) { return Input(dims, type); }
    Value Const(const Dims& dims) { return Constant(dims, type, -1, 1); }

    // A tensor whose rows are too wide for an input of its rank.
    Value Wide(Dims dims)
    {
        // Takes the row width out of the shape and leaves 1 in its place, so this must come before
        // `In(dims)`. Broadcasting then restores the width: Wide({1, 1, 1, 131068}) adds an input
        // of {1, 1, 1, 1} to one of {131068}, and the sum has the wanted rank without any input of
        // that shape.
        const size_t channels = std::exchange(dims.back(), 1);
        const Value x = In(dims);
        return Binary(*this, Op::ADD, x, In({channels}));
    }

    Values Cell(size_t inputs, size_t units, size_t outputs, bool normalization = false)
    {
        // A braced list is evaluated from left to right, which fixes the order in which the inputs
        // get their ids and random values. As plain arguments of one call their order would be up
        // to the compiler.
        const Values operands{In({1, inputs}), In({1, outputs}), In({1, units})};
        // The second setting is on where outputs and units differ: off for Cell(n, 4, 4), on for
        // Cell(4, n, 3).
        return Lstm(*this, operands[0], operands[1], operands[2], {units, outputs != units, false, normalization});
    }

    // The element type that In and Const give to what they add, so one drawing serves all
    // variants.
    OperandType type;
};

// Answers the graph's outputs for a size.
using Draw = Values (*)(Sketch& g, size_t n);
// Wraps expressions into a lambda that captures nothing, so that it converts to the plain function
// pointer Draw. It is variadic because shapes contain commas, and because several expressions,
// separated by commas, become several outputs in that order.
#define GRAPH(...) [](Sketch& g, [[maybe_unused]] size_t n) -> Values { return {__VA_ARGS__}; }

// Each call starts a new builder, so plans share nothing and operand ids start from 0. The
// returned values become the graph's outputs in the order in which the drawing lists them.
GraphPlan PlanOf(Draw draw, size_t size, Variant variant)
{
    Sketch sketch(variant);
    for (const Value& output : draw(sketch, size))
        sketch.Output(output);
    return sketch.Plan();
}

void ExpectRight(const GraphPlan& plan)
{
    // Where the reference was too large to compute, the output has no expected values and Judge
    // skips it. Right then means only that the graph was created and executed.
    const auto [outcome, details] = Judge(plan);
    EXPECT_EQ(outcome, Outcome::Right) << details << plan.Describe();
}

// One boundary: `largest` must be supported and `largest + step` refused.
struct Limit {
    Draw draw;
    // Counted in the drawing's n, not in pixels. The first convolution stops at 652, since a 5 x 5
    // filter over 652 channels fills 25 * 652 = 16300 of the 16384 pixels. 653 channels, rounded
    // up to 656 as they are packed in fours, would need 16400. The concatenation goes up to 8193
    // because its larger input is n - 1 = 8192 wide.
    size_t largest;
    const char* reason; // for which the next size is refused
    // More than 1 where the next size would be no valid graph or would not yet cross the limit. A
    // split into 4 parts needs a multiple of 4, so it goes from 65536 to 65540.
    size_t step = 1;
};

void ExpectRefusedBeyond(const Limit& limit, Variant variant)
{
    const GraphPlan plan = PlanOf(limit.draw, limit.largest + limit.step, variant);
    // Matching the reason shows that this limit refused the graph and not some other one.
    // WhyRefused answers an empty string for a supported graph, which holds no reason, so a limit
    // that has become too low in the table fails here too.
    EXPECT_THAT(WhyRefused(plan), testing::HasSubstr(limit.reason)) << plan.Describe();
}

// clang-format off
const Limit kShapeLimits[] = {
    // Inputs, and results that are folded.
    {GRAPH(Unary(g, Op::RELU, g.In({2, n, 1, 3}))), kSide, "maximum image height"},
    {GRAPH(Unary(g, Op::TANH, g.In({2, 1, n, 3}))), kSide, "maximum image width"},
    {GRAPH(Unary(g, Op::SIN, g.In({2, n}))), 4 * kSide, "maximum image width"},
    {GRAPH(Unary(g, Op::NEG, g.In({n, 9}))), kSide, "maximum image height"},
    {GRAPH(Binary(g, Op::PRELU, g.In({2, 1, 5}), g.Const({n, 1}))), kSide, "width of input"},
    {GRAPH(Binary(g, Op::PRELU, g.In({2, 1, 1, 5}), g.Const({n, 1, 1}))), kSide, "height of input"},
    {GRAPH(Binary(g, Op::ADD, g.In({n, 1, 1}), g.In({3, 5}), kRelu1)), kSide, "maximum image height"},
    {GRAPH(Binary(g, Op::MAXIMUM, g.In({n, 1}), g.In({21}))), kSide, "maximum image height"},
    {GRAPH(Softmax(g, Tile(g, g.In({1, 5}), {static_cast<int32_t>(n), 1}))), kSide, "width of input"},

    // Windows, with their 16-bit parameters and the images of their filters.
    {GRAPH(Convolution(g, g.In({1, 5, 5, n}), 3, {{5}, {5}})), 652, "image width of the weights"},
    {GRAPH(Convolution(g, g.In({1, 2, n, 1}), 2, {{1}, {n}})), kSide / 4, "image width of the weights"},
    {GRAPH(Convolution(g, g.In({1, n, 1, 3}), 5, {{n}, {1}})), kSide / 4, "image width of the weights"},
    {GRAPH(Convolution(g, g.In({1, 1, 1, n}), 5, {})), kSide, "filter size * input depth"},
    {GRAPH(Convolution(g, g.In({1, 2, 1, 2}), n, {})), 4 * kSide, "maximum image width"},
    {GRAPH(Convolution(g, g.In({1, 1, n, 4}), 3, {{3}, {3}, kSame})), kSide, "maximum image width"},
    {GRAPH(Convolution(g, g.In({1, n, 1, 4}), 3, {{3}, {3}, kSame})), kSide, "maximum image height"},
    {GRAPH(Convolution(g, g.In({1, 2, 2, 8}), 3, {{2, n, n}, {2, n, n}})), kShort, "kMaxWindowParam"},
    {GRAPH(Convolution(g, g.In({1, 3, 3, 9}), 16, {{2, n, n}, {2, n, 2 * (n / 2)}})), kShort, "kMaxWindowParam"},
    {GRAPH(Convolution(g, g.In({1, 3, 3, 5}), 2, {{3, 1, 0, n}, {3, 1, 0, n}, kSame})), kShort / 2, "kMaxWindowParam"},
    {GRAPH(Depthwise(g, g.In({1, 128, n, 2}), 1, {{128}, {n}})), 128, "image width of the weights"},
    {GRAPH(Depthwise(g, g.In({1, 2, 1, n}), 1, {{3}, {3}, kSame})), 4 * kSide, "maximum image width"},
    {GRAPH(Depthwise(g, g.In({1, 2, 2, 5}), 1, {{2, n, n}, {2, n, n}})), kShort, "kMaxWindowParam"},
    {GRAPH(Pool(g, Op::MAX_POOL_2D, g.In({1, 2, 3, 5}), {{2}, {n, 1}, kSame})), kShort, "kMaxWindowParam"},
    {GRAPH(Pool(g, Op::AVERAGE_POOL_2D, g.In({1, 3, 2, 5}), {{n, n, n - 1}, {1, n}})), kShort, "kMaxWindowParam"},
    {GRAPH(Pool(g, Op::L2_POOL_2D, g.In({1, 1, n, 3}), {{1}, {3, 1, 2}})), kSide - 2, "maximum image width"},

    // Matrices.
    {GRAPH(FullyConnected(g, g.In({2, n}), {2, 3})), 4 * kSide, "maximum image width"},
    {GRAPH(FullyConnected(g, g.In({1, 4, n, 1}), {3})), kSide, "maximum image width"},
    {GRAPH(FullyConnected(g, g.In({2, 3, 1}), {2, n})), 4 * kSide, "maximum image width"},
    {GRAPH(g.Cell(n, 4, 4)), kSide, "image height of the weights", 4},
    {GRAPH(g.Cell(4, 4, n)), kSide, "image height of the weights"},
    {GRAPH(g.Cell(4, n, 3)), kSide, "image width of the weights", 4},
    {GRAPH(g.Cell(4, n, 3, true)), kSide, "image width of the weights", 4},

    // Normalisations and selections.
    {GRAPH(L2Normalization(g, g.Wide({1, 1, 1, n}))), 4 * kShort, "depth (packed)"},
    {GRAPH(ResponseNormalization(g, g.Wide({1, 1, n}), 2)), 4 * kShort, "depth (packed)"},
    {GRAPH(ResponseNormalization(g, g.In({2, 1, 9}), n)), kShort / 2, "kMaxWindowParam"},
    {GRAPH(ArgReduce(g, Op::ARGMAX, g.In({n}), 0)), 4 * kSide, "length of the axis"},
    {GRAPH(ArgReduce(g, Op::ARGMIN, g.In({n, 7}), 0)), kSide, "maximum image height"},
    {GRAPH(ArgReduce(g, Op::ARGMAX, g.In({2, 1, n, 3, 1}), 3)), kSide / 2, "the input around its axis"},
    {GRAPH(TopK(g, g.In({1, n}), n)), 4 * kSide, "maximum image width"},
    {GRAPH(RoiAlign(g, g.In({1, 2, 2, 5}), {2, 1, n})), kSide, "width of output"},
    {GRAPH(RoiAlign(g, g.In({1, 2, 2, 5}), {2, n, 1})), kSide, "height of output"},
    {GRAPH(RoiAlign(g, g.In({1, 2, 1, n}), {1, 1, 1})), kShort, "depth of the feature map"},
    {GRAPH(RoiAlign(g, g.Input({1, 2, 2, 1}, g.type, 1, 1), {1, 1, 2, 2, static_cast<int32_t>(n)})), kShort, "kMaxWindowParam"},

    // Moving data.
    {GRAPH(Pad(g, g.In({2, 3}), {{0, 0}, {n - 3, 0}})), 4 * kSide, "maximum image width"},
    {GRAPH(Pad(g, g.In({3, 1, 2}), {{n - 4, 1}, {0, 0}, {1, 0}})), kSide, "maximum image height"},
    {GRAPH(Transpose(g, g.In({5, n}))), kSide, "maximum image height"},
    {GRAPH(Transpose(g, g.In({2, 3, 1, n}), {0, 1, 3, 2})), kSide, "maximum image width"},
    {GRAPH(Concatenate(g, {g.In({2, 1, 7}), g.In({2, n - 1, 7})}, 1)), kSide / 2 + 1, "maximum image width"},
    {GRAPH(Split(g, g.In({2, n}), 1, 4)), 4 * kSide, "maximum image width", 4},
    {GRAPH(Reshape(g, g.In({1, n}), {1, n, 1})), kSide, "maximum image width"},
    {GRAPH(Squeeze(g, g.In({n, 1, 5}))), kSide, "maximum image height"},
    {GRAPH(Resize(g, g.In({1, 2, 3, 5}), 3, n)), kSide / 2, "maximum image width"},
    {GRAPH(Resize(g, g.In({1, 3, 2, 1}), n, 2)), kSide, "maximum image height"},
};

// The largest of these take gigabytes or many seconds, so they are only asked about unless TAVRIN_HUGE_GRAPHS is set.
const Limit kCostlyLimits[] = {
    {GRAPH(Unary(g, Op::NEG, g.In({n}))), kSide * kSide, "number of elements of"},
    {GRAPH(Unary(g, Op::RELU, g.In({n, 1024, 1024, 4}))), 64, "number of elements of"},
    {GRAPH(Unary(g, Op::RELU, g.In({n, kSide, 1}))), kSide / 4, "image size in bytes of"},
    {GRAPH(Unary(g, Op::RELU, g.In({n, 1, 1, 1}))), 65536, "batch of"},
    {GRAPH(Tile(g, g.In({kSide, 1}), {1, static_cast<int32_t>(n)})), kSide, "number of elements of"},
    {GRAPH(Binary(g, Op::ADD, g.In({kSide, 1}), g.In({n}))), kSide, "number of elements of"},
    {GRAPH(ArgReduce(g, Op::ARGMIN, g.In({n, 1, 1, 1}), 0)), kShort, "length of the axis"},
    {GRAPH(TopK(g, g.In({n, 1, kSide + 1}), 1)), kSide / 2, "the rows as they are sorted"},
    {GRAPH(FullyConnected(g, g.In({1, kSide}), {1, n})), kSide, "image size in bytes of the weights"},
    {GRAPH(Convolution(g, g.In({1, 1, 1, kSide}), n, {})), kSide, "image size in bytes of the weights"},
    {GRAPH(RoiAlign(g, g.In({1, 2, 2, 1}), {n, 1, 1, 0, 0, 1, 1, 2})), kSide, "number of regions", 2},
};

// None of these uses its size. In the first two, the inner parentheses make the comma an operator:
// both sides are evaluated, so both add their operands to the plan, but only the right one becomes
// an output. Without them, as in the constant beside a result, both are outputs. The last one
// makes 2 * 9000 = 18000 rows, more than the 16384 of an image.
const Draw kOddGraphs[] = {
    GRAPH((g.In({3}), Unary(g, Op::NEG, g.In({2})))),                       // an input that nothing reads
    GRAPH((Unary(g, Op::NEG, g.In({2})), g.In({2, 1, 2, 3}))),              // an input that is only an output
    GRAPH(g.In({5})),                                                       // no operation
    GRAPH(g.Const({2, 1, 2, 3})),                                           // no operation and no input
    GRAPH(Weights(g, {3, 5}, g.type, 1, true)),                             // a constant, once it is dequantised
    GRAPH(g.Const({3}), Unary(g, Op::NEG, g.In({2}))),                      // a constant beside a result
    [](Sketch& g, size_t) { return Unary(g, Op::NEG, g.In({2})), Values(); }, // no output
    [](Sketch&, size_t) { return Values(); },                               // nothing at all
    GRAPH(Binary(g, Op::ADD, g.Cell(4, 4, 4)[0], g.In({2, 1, 16}))),        // the scratch tensor is read
    GRAPH(Tile(g, g.In({2, 3}), {9000, 2})),                                // too large for any image
};
// clang-format on

TEST(LimitsTest, ShapesRunUpToTheirLimitAndAreRefusedBeyond)
{
    // The variants take turns.
    size_t turn = 0;
    for (const Limit& limit : kShapeLimits) {
        // The first limit takes strict floats, the second relaxed floats, the third halves, the
        // fourth strict floats again. A limit inserted into the table therefore shifts the variant
        // of each one after it.
        const Variant variant = kVariants[turn++ % std::size(kVariants)];
        ExpectRight(PlanOf(limit.draw, limit.largest, variant));
        // The same variant as at the limit, so that the two graphs differ in nothing but their
        // size.
        ExpectRefusedBeyond(limit, variant);
    }
}

TEST(LimitsTest, CostlyShapesAreSupportedUpToTheirLimit)
{
    for (const Limit& limit : kCostlyLimits) {
        const GraphPlan plan = PlanOf(limit.draw, limit.largest, kVariants[0]);
        // Asking executes nothing, which keeps this affordable for sizes such as 16384 * 16384
        // elements.
        EXPECT_TRUE(IsSupported(plan)) << plan.Describe();
        // Being set is enough; the value is not read.
        if (std::getenv("TAVRIN_HUGE_GRAPHS"))
            ExpectRight(plan);
        ExpectRefusedBeyond(limit, kVariants[0]);
    }
}

TEST(LimitsTest, OddGraphsRun)
{
    for (const Draw draw : kOddGraphs) {
        // Ten graphs in three variants make 30 plans. For the one without outputs Judge has
        // nothing to compare, so it passes once both executions succeed.
        for (const Variant variant : kVariants)
            ExpectRight(PlanOf(draw, 0, variant));
    }
}

} // namespace
} // namespace graphs
