/*
 * Compares pooling and cross-correlation with reference implementations, mostly through whole
 * networks and once by running the pooling kernel directly to see its positions. The reference
 * result also supplies the output dimensions the layer is given, so padding strategies and
 * rounding are tested along with the values. Further tests follow an activation behind the
 * pooling: it should be folded in where the type allows it, yet must not alter the pooled values
 * that another reader or a network output sees. The refusals need only Build.
 */
#include "DnnRuntime/kernels/compute/PoolingKernel.h"
#include "support/KernelFixture.h"
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"
#include "support/reference/Pooling.h"

#include <cmath>

namespace test {
namespace {

using DlSystem::ErrorCode;
using DlSystem::PoolingParms;
using ActFunc = DlSystem::ActivationFunction::ActFunc;
using Strategy = DlSystem::PaddingSizeStrategy;
using Type = DlSystem::PoolingType;
using XY = std::pair<int, int>;

// Pairs are x first, then y. The padding is given as a positive number and stored negated, so {1,
// 0} becomes a pad_x of -1. The braces fill the members by position, so the order here must follow
// their declaration.
PoolingParms Window(Type type, XY size, XY stride, XY padding = {}, Strategy strategy = Strategy::ExplicitFloor,
                    bool includePadding = false)
{
    return {size.first, size.second,    stride.first,   stride.second,  type,
            strategy,   includePadding, -padding.first, -padding.second};
}

TEST(PoolingLayer, MatchesTheDefinitions)
{
    // In the overhanging case six rows under windows of 3 with stride 2 give starts 0, 2 and 4,
    // and the last window asks for row 6, which does not exist. The eight columns overhang by one
    // in the same way. The second case is the one that counts padding as part of the window.
    const struct {
        Dims dims;
        XY size, stride, padding;
        Strategy strategy;
        bool includePadding;
        Stored stored;
    } cases[] = {
        {{1, 7, 9, 5}, {3, 3}, {2, 2}, {1, 1}, Strategy::Same, false, Stored::DirtyImage},
        {{2, 6, 9, 8}, {4, 2}, {1, 3}, {2, 1}, Strategy::ExplicitFloor, true, Stored::Buffer},
        {{6, 8, 3}, {3, 3}, {2, 2}, {0, 0}, Strategy::Explicit, false, Stored::Btf}, // the last window overhangs
        {{1, 5, 5, 1}, {2, 2}, {2, 2}, {1, 1}, Strategy::Asymmetric, false, Stored::Image},
        {{3, 1, 1, 13}, {1, 1}, {1, 1}, {0, 0}, Strategy::Valid, false, Stored::Feature},
    };
    for (const auto& c : cases) {
        // Mostly negative, so that padding read as zero would win a maximum.
        const Tensor x = Random(c.dims, 1, -4, 1);
        for (const Type type : {Type::Max, Type::Average, Type::L2}) {
            const PoolingParms parms = Window(type, c.size, c.stride, c.padding, c.strategy, c.includePadding);
            const Tensor expected = reference::Pool(x, parms);
            for (const Mode mode : kFloatAndHalf) {
                Network net(mode);
                net.Input("x", x, c.stored);
                net.Add<Pooling>("y", expected.dims, "x", parms);
                EXPECT_TRUE(net.Gives("y", expected)) << "type " << ToCode(type);
            }
        }
    }
}

TEST(PoolingLayer, SumsBeyondTheRangeOfHalf)
{
    // A window of 144 values of at least 900 sums to 129600 or more, beyond the 65504 of a half,
    // though the average itself fits. For L2 even a single square, at least 810000, is too large.
    const Tensor x = Random({1, 12, 12, 2}, 1, 900, 1000);
    for (const Type type : {Type::Average, Type::L2}) {
        const PoolingParms parms = Window(type, {12, 12}, {1, 1});
        Network net(Mode::Half);
        net.Input("x", x);
        net.Add<Pooling>("y", Dims{1, 1, 1, 2}, "x", parms);
        EXPECT_TRUE(net.Gives("y", reference::Pool(x, parms)));
    }
}

TEST(PoolingLayer, FusesAnActivationExceptIntoL2)
{
    const Tensor x = Random({1, 4, 6, 5});
    // For L2 the activation has to stay a kernel of its own, one for the single batch element; for
    // the other types none may remain. Only the type with positions gets a second output name.
    for (const Type type : {Type::Max, Type::Average, Type::MaxWithPositions, Type::L2}) {
        const PoolingParms parms = Window(type, {2, 2}, {2, 2});
        const Tensor pooled = reference::Pool(x, parms);
        Network net;
        net.Input("x", x);
        net.Add<Pooling>(type == Type::MaxWithPositions ? Names{"p", "positions"} : Names("p"), pooled.dims, "x",
                         parms);
        net.Add<Neuron>("y", pooled.dims, "p").activation = ActFunc::Logistic;
        EXPECT_TRUE(net.Gives("y", reference::Activate(pooled, ActFunc::Logistic)));
        EXPECT_EQ(net.CountKernels("activate_image"), type == Type::L2 ? 1u : 0u);
    }
}

// "p" is pooled, "y" is its activation, and "seen" is another way to the pooled values, which must not be activated.
TEST(PoolingLayer, FusingNeverChangesWhatOthersSee)
{
    const Tensor x = Random({1, 4, 6, 5});
    const PoolingParms parms = Window(Type::Average, {2, 2}, {2, 2});
    const Tensor pooled = reference::Pool(x, parms);
    const Dims& dims = pooled.dims;

    // The activation reads one name and the test looks at another, or at the same one. A Concat of
    // a single input serves as an alias of "p", and a Reshape to the same dimensions as a separate
    // reader.
    const struct {
        const char* what;
        // Adds the layers that stand between the pooling and its activation. It runs after "p" is
        // added, because what it adds reads "p", and before the activation, which may read what it
        // added.
        std::function<void(Network&)> before;
        const char* activated;
        const char* seen;
    } cases[] = {
        {"an output", [](Network&) {}, "p", "p"},
        {"a second reader", [&](Network& net) { net.Add<Reshape>("r", dims, "p"); }, "p", "r"},
        {"behind a reshape", [&](Network& net) { net.Add<Reshape>("r", dims, "p"); }, "r", "p"},
        {"behind an alias", [&](Network& net) { net.Add<Concat>("c", dims, "p"); }, "c", "p"},
        {"an alias is an output", [&](Network& net) { net.Add<Concat>("c", dims, "p"); }, "p", "c"},
        {"the alias read is an output", [&](Network& net) { net.Add<Concat>("c", dims, "p"); }, "c", "c"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", x);
        net.Add<Pooling>("p", dims, "x", parms);
        c.before(net);
        net.Add<Neuron>("y", dims, c.activated).activation = ActFunc::Relu;
        // Asking for both names makes the seen one a network output. Relu replaces negative
        // averages by zero, so an activation that leaked into it would show there.
        const std::vector<Tensor> outputs = net.Run({"y", c.seen});
        EXPECT_TRUE(Matches(outputs[0], reference::Activate(pooled, ActFunc::Relu), 1e-4)) << c.what;
        EXPECT_TRUE(Matches(outputs[1], pooled, 1e-4)) << c.what;
    }
}

TEST(PoolingKernel, RemembersTheFirstPositionOfEachMaximum)
{
    // Few distinct values, so that there are ties; and a window whose last cell is position 255.
    const Tensor ties = Map(Random({5, 7, 8}, 1, -4, 0), [](double v) { return std::floor(v); });
    // The value is row plus column, so the largest, 30, is at row 15 and column 15: cell 15 * 16 +
    // 15 = 255, the last one within the limit of 256 cells that the refusals check.
    const Tensor rising = Generate({16, 16, 4}, [](const Dims& i) { return static_cast<double>(i[0] + i[1]); });
    for (const auto& [x, parms] : {std::pair{ties, Window(Type::MaxWithPositions, {3, 2}, {2, 1}, {1, 1})},
                                   std::pair{rising, Window(Type::MaxWithPositions, {16, 16}, {1, 1})}}) {
        const Tensor pooled = reference::Pool(x, parms);
        const std::vector<Tensor> outputs =
            RunKernel(DnnRuntime::PoolingKernel::Create(MakeContext(), x.dims, pooled.dims, parms), {x});
        EXPECT_TRUE(Matches(outputs.at(0), pooled));
        EXPECT_TRUE(Matches(outputs.at(1), reference::PoolPositions(x, parms)));
    }
}

TEST(PoolingLayer, Refusals)
{
    // The window of 16 by 17 has 272 cells, over the limit of 256. In the last case padding one
    // column on both sides makes 8192 + 2 - 2 + 1 = 8193 output columns of two pixels: 16386,
    // where the input just fits with 16384.
    const struct {
        Dims input, output;
        PoolingParms parms;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{2, 2, 1},
         {2, 2, 1},
         Window(static_cast<Type>(4), {1, 1}, {1, 1}),
         ErrorCode::GpuKernelParamInvalid,
         "Invalid pooling operation"},
        {{2, 2, 1}, {1, 1, 1}, Window(Type::Max, {1, 1}, {40000, 2}), ErrorCode::GpuKernelParamInvalid, "40000"},
        {{17, 16, 1},
         {1, 1, 1},
         Window(Type::MaxWithPositions, {16, 17}, {1, 1}),
         ErrorCode::GpuKernelParamInvalid,
         "256 cells"},
        {{4, 3}, {2, 3}, Window(Type::Max, {2, 1}, {2, 1}), ErrorCode::GpuTensorDimsInvalid, "Cannot pool"},
        // Only the output is too wide for one row.
        {{1, 8192, 8},
         {1, 8193, 8},
         Window(Type::Max, {2, 1}, {1, 1}, {1, 0}),
         ErrorCode::GpuInvalidArrangement,
         "NHWC_IMAGE"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", Tensor(c.input));
        net.Add<Pooling>({"y", "positions"}, c.output, "x", c.parms);
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

TEST(CrossCorrelationLayer, MatchesTheDefinition)
{
    // The output shrinks by the filter size less one: 6 - 3 + 1 = 4 rows and 9 - 4 + 1 = 6 columns
    // in the first case. In the last one the filter covers the whole input and has a single
    // position.
    const std::pair<Dims, Dims> cases[] = {
        {{2, 6, 9, 5}, {2, 3, 4, 5}}, // six columns, so the second work item has only two
        {{4, 5, 8}, {1, 2, 8}},
        {{1, 3, 3, 1}, {1, 3, 3, 1}},
    };
    for (const auto& [inputDims, filterDims] : cases) {
        // Different seeds keep the input and the filter apart where their dimensions are equal, as
        // in the last case.
        const Tensor x = Random(inputDims, 1);
        const Tensor filter = Random(filterDims, 2);
        const Tensor expected = reference::CrossCorrelate(x, filter);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x, Stored::DirtyImage);
            net.Input("filter", filter, Stored::DirtyImage);
            net.Add<CrossCorrelation>("y", expected.dims, {"x", "filter"});
            EXPECT_TRUE(net.Gives("y", expected));
        }
    }
}

} // namespace
} // namespace test
