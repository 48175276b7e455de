// Arg-max, arg-min and top-k.
#include "support/LayerFixture.h"
#include "support/reference/Reduction.h"

#include <cmath>

namespace test {
namespace {

using DlSystem::ArgMaxParms;
using DlSystem::ErrorCode;
using ArgOp = DlSystem::ArgReductionOpType;

// Whole numbers below zero: few enough that some tie, and all beaten by a padding of zeros.
Tensor WithTies(const Dims& dims, size_t axis)
{
    // For random values from -1 to 1 an axis of length 5 gives whole numbers from -6 to -1, about
    // as many as there are elements, so ties are likely. The cap of 1000 keeps them within the
    // whole numbers that a half represents exactly, which end at 2048.
    const double spread = std::min(static_cast<double>(dims[axis]), 1000.0);
    return Map(Random(dims), [=](double value) { return std::floor((value - 1) * spread / 2) - 1; });
}

// Neighbours that a float cannot tell apart.
Tensor LargeIntegers(const Dims& dims, size_t axis)
{
    // The results lie just below 2^30, where neighbouring floats are 64 apart, so a comparison in
    // float would see ties between different integers.
    return Map(WithTies(dims, axis), [](double value) { return value + (1 << 30); });
}

// Adds both searches to a network that already has its input "x" and runs them together. The names
// are fixed, so a network can be passed here only once.
void ExpectPositions(Network& net, const Tensor& x, size_t axis, bool keepDims = false)
{
    const Tensor smallest = reference::ArgReduce(x, ArgOp::ArgMin, axis, keepDims);
    const Tensor largest = reference::ArgReduce(x, ArgOp::ArgMax, axis, keepDims);
    net.Add<ArgMax>("min", smallest.dims, "x", ArgMaxParms(axis, ArgOp::ArgMin, keepDims));
    net.Add<ArgMax>("max", largest.dims, "x", ArgMaxParms(axis, ArgOp::ArgMax, keepDims));
    // Positions are compared as integers, and the precision has to be set before Run builds the
    // network.
    net.SetPrecision("min", Precision::Int32);
    net.SetPrecision("max", Precision::Int32);

    SCOPED_TRACE("axis " + std::to_string(axis) + " of " + DlSystem::DimString(x.dims));
    const std::vector<Tensor> outputs = net.Run({"min", "max"});
    EXPECT_TRUE(Matches(outputs[0], smallest));
    EXPECT_TRUE(Matches(outputs[1], largest));
}

TEST(ArgMaxLayer, FindsTheFirstBestValue)
{
    // The folded output comes from dropping the axis: 221 becomes the channel count, 56 pixels,
    // and 300 * 56 = 16800 exceeds a row of 16384.
    const struct {
        Dims dims;
        std::vector<size_t> axes;
        bool keepDims;
    } cases[] = {
        {{1, 5, 7, 10}, {0, 1, 2, 3}, false},
        {{1, 5, 7, 10}, {1, 2, 3}, true},
        {{4, 2, 3, 5}, {0}, false},
        {{4, 2, 3, 5}, {0}, true},
        {{6, 5}, {0, 1}, false},
        {{9}, {0}, false},
        {{2, 3, 2, 5, 3}, {0, 1, 3, 4}, false},
        {{2, 1, 65536}, {2}, false},       // the longest image row
        {{3, 3500, 19}, {0, 1, 2}, false}, // a folded input
        {{2, 1, 3500, 19}, {0}, false},    // the same along the batch
        {{1, 300, 221, 3}, {3}, false},    // a folded output
        {{1, 300, 3, 221}, {2}, false},    // the same along the width
    };
    for (const auto& c : cases) {
        for (const size_t axis : c.axes) {
            const Tensor x = WithTies(c.dims, axis);
            for (const Mode mode : {Mode::Float, Mode::Half, Mode::HalfTensors}) {
                Network net(mode);
                net.Input("x", x, Stored::DirtyImage);
                ExpectPositions(net, x, axis, c.keepDims);
            }
        }
    }
}

TEST(ArgMaxLayer, ComparesIntegersExactlyAndInfinitiesToo)
{
    for (const size_t axis : {0u, 1u, 2u}) {
        // Only along axis 0 does the batch have to be larger than one, or there would be nothing
        // to compare.
        const Tensor x = LargeIntegers({axis == 0 ? 4u : 1u, 5, 7, 3}, axis);
        Network net;
        net.IntInput("x", x);
        ExpectPositions(net, x, axis);
    }

    const double largest = std::numeric_limits<float>::max();
    // The search runs over the two batch elements. Channels 0 and 1 tie at an infinity, so
    // position 0 wins for both operations. Channel 2 sets infinity against the largest float: the
    // maximum is at 0 and the minimum at 1, and channel 3 is the reverse. A search that started
    // from the largest finite value would miss the infinities.
    const Tensor x({2, 1, 1, 4}, {INFINITY, -INFINITY, INFINITY, -INFINITY, INFINITY, -INFINITY, largest, -largest});
    Network net;
    net.Input("x", x);
    ExpectPositions(net, x, 0);
}

TEST(ArgMaxLayer, RefusesWhatItCannotRun)
{
    // Axis 2 is past the end of a tensor of rank 2. Integers are refused here along the last axis
    // of {4, 5}, though the test above accepts them along axes 0 to 2 of a tensor of rank 4.
    const struct {
        Dims dims;
        ArgMaxParms parms;
        Precision precision;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{2, 3, 4, 5}, {3, ArgOp::ArgMax, false}, Precision::Float32, ErrorCode::GpuLayerParamInvalid, "batch"},
        {{4, 5}, {2, ArgOp::ArgMax, false}, Precision::Float32, ErrorCode::GpuLayerParamInvalid, "axis 2"},
        {{4, 5}, {0, ArgOp::Invalid, false}, Precision::Float32, ErrorCode::GpuKernelParamInvalid, "operation type"},
        {{4, 5}, {1, ArgOp::ArgMax, false}, Precision::Int32, ErrorCode::GpuKernelParamInvalid, "argmax kernel"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", Tensor(c.dims));
        net.SetPrecision("x", c.precision);
        net.Add<ArgMax>("y", c.parms.CalcOutputDim(c.dims), "x", c.parms);
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

// Takes k from the last dimension of the expected values, so the selection passed in decides how
// many elements the layer is asked for.
void ExpectTop(Network& net, const reference::Selection& expected)
{
    const DlSystem::TopkParms parms{static_cast<uint32_t>(expected.values.Channels())};
    net.Add<Topk>({"values", "indices"}, expected.values.dims, "x", parms);
    net.SetPrecision("indices", Precision::Int32);

    const std::vector<Tensor> outputs = net.Run({"values", "indices"});
    EXPECT_TRUE(Matches(outputs[0], expected.values));
    EXPECT_TRUE(Matches(outputs[1], expected.indices));
}

TEST(TopkLayer, SortsDownwardsWithTiesByIndex)
{
    // Several cases ask for the full length of the row, 8 of 8 or 33 of 33, which makes the
    // selection a complete sort.
    const struct {
        Dims dims;
        size_t k;
        Stored stored;
    } cases[] = {
        {{2, 4, 6, 10}, 3, Stored::DirtyImage}, {{3, 1}, 1, Stored::Image}, {{3, 2, 2}, 2, Stored::Buffer},
        {{5, 8}, 8, Stored::Feature},           {{33}, 33, Stored::Image},  {{70, 1001}, 990, Stored::Image}, // folded
    };
    for (const auto& c : cases) {
        // The ties are spread along the last axis, the one that is sorted, so the order of equal
        // values is really tested.
        const Tensor x = WithTies(c.dims, c.dims.size() - 1);
        for (const Mode mode : {Mode::Float, Mode::Half, Mode::HalfTensors}) {
            Network net(mode);
            net.Input("x", x, c.stored);
            ExpectTop(net, reference::TopK(x, c.k));
        }
    }
}

TEST(TopkLayer, SortsIntegersExactly)
{
    const Tensor x = LargeIntegers({4, 9}, 1);
    Network net(Mode::Half);
    net.IntInput("x", x);
    // The values are integers here as well as the indices, so both outputs need their precision
    // set. Half mode must not touch them.
    net.SetPrecision("values", Precision::Int32);
    ExpectTop(net, reference::TopK(x, 5));
}

TEST(TopkLayer, NeverReturnsPadding)
{
    Network net;
    net.Input("x", Tensor({5}, {-INFINITY, NAN, 1, NAN, -INFINITY}));
    // NaN sorts ahead of the numbers, and equal elements keep their order: 1 before 3, and 0
    // before 4. The five channels leave three padding slots in the second pixel, and since k is
    // the whole row, a zero from there would outrank the infinities and show up in the result.
    ExpectTop(net, {Tensor({5}, {NAN, NAN, 1, -INFINITY, -INFINITY}), Tensor({5}, {1, 3, 2, 0, 4})});
}

TEST(TopkLayer, RefusesMoreThanARowHolds)
{
    Network net;
    net.Input("x", Tensor({2, 5}));
    // The output dimensions agree with k, so what is left to refuse is asking for 6 of only 5
    // elements.
    net.Add<Topk>({"values", "indices"}, Dims{2, 6}, "x", DlSystem::TopkParms{6});
    EXPECT_RAISES(net.Build("values"), ErrorCode::GpuKernelParamInvalid, "top 6 of 5");
}

} // namespace
} // namespace test
