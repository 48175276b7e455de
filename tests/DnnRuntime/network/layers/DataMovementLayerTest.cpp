// These layers only move values, so every result is exact.
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "support/LayerFixture.h"
#include "support/reference/DataMovement.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace test {
namespace {

using DlSystem::DimString;
using DlSystem::ErrorCode;

// Builds one record that reads "x" and makes "y", once in each of three modes, and asks for an
// exact match. The declared output shape comes from the expected tensor, so the reference code
// decides that too. The input must hold values that half can represent, or the half modes could
// not give them back unchanged.
template <typename Record, typename Parms>
void ExpectMoves(const Tensor& x, Stored stored, const Parms& parms, const Tensor& expected)
{
    SCOPED_TRACE(DimString(x.dims) + " to " + DimString(expected.dims));
    for (const Mode mode : {Mode::Float, Mode::Half, Mode::HalfTensors}) {
        Network net(mode);
        net.Input("x", x, stored);
        net.Add<Record>("y", expected.dims, "x", parms);
        EXPECT_TRUE(net.GivesExactly("y", expected));
    }
}

// Each axis grows by the sum of its pair, so the first case turns 2x4x5x3 into 5x5x7x5.
TEST(PadLayer, PadsEveryAxis)
{
    const struct {
        Dims dims;
        std::vector<std::pair<size_t, size_t>> paddings;
        Stored stored;
    } cases[] = {
        {{2, 4, 5, 3}, {{1, 2}, {0, 1}, {2, 0}, {0, 2}}, Stored::DirtyImage},
        {{2, 2, 1, 2, 3}, {{1, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}, Stored::Image}, // two batch axes
        {{3, 2, 5}, {{2, 1}, {1, 1}, {3, 1}}, Stored::Buffer},
        {{3, 6}, {{1, 0}, {1, 0}}, Stored::Feature},
        {{1}, {{0, 0}}, Stored::Image},
        {{6000, 9}, {{0, 1}, {5, 3}}, Stored::Image},             // folded
        {{70001}, {{3, 2}}, Stored::Image},                       // too long for the pad kernel
        {{2, 2, 3}, {{1, 1}, {1, 0}, {33000, 1}}, Stored::Image}, // and so is this padding
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.dims);
        // The value -0.5 is exact in half as well as in float, so the padded places can be
        // compared exactly too.
        ExpectMoves<Pad>(x, c.stored, DlSystem::PadParms{c.paddings, DlSystem::PaddingType::Constant, -0.5F},
                         reference::Pad(x, c.paddings, -0.5));
    }
}

// The shape grows from 1x1x2x2 to 3x1x3x3. The value 70001 is above 65504, the largest half, so it
// survives only if ints keep their type in a network that runs in half mode.
TEST(PadLayer, PadsTheBatchOfAnIntTensor)
{
    const Tensor x({1, 1, 2, 2}, {7, -3, 70001, 0});
    const DlSystem::PadParms parms{{{1, 1}, {0, 0}, {1, 0}, {0, 1}}, DlSystem::PaddingType::Constant, 5};
    const Tensor expected = reference::Pad(x, parms.paddings, 5);
    Network net(Mode::Half);
    net.IntInput("x", x);
    net.Add<Pad>("y", expected.dims, "x", parms);
    net.SetPrecision("y", Precision::Int32);
    EXPECT_TRUE(net.GivesExactly("y", expected));
}

// Rank two has 2 orders, rank three 6 and rank four 24. They include those that move the batch
// axis.
TEST(PermuteLayer, GivesEveryPermutation)
{
    const struct {
        Dims dims;
        Stored stored;
    } cases[] = {
        {{7, 10}, Stored::DirtyImage},   {{7, 10}, Stored::Feature},
        {{5, 6, 3}, Stored::DirtyImage}, {{5, 1, 9}, Stored::Buffer},
        {{2, 3, 6, 5}, Stored::Image},   {{300, 301}, Stored::Image}, // both images folded
        {{2, 6001, 17}, Stored::Image},                               // folded, with an empty row
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.dims);
        DlSystem::PermuteParms parms{std::vector<uint32_t>(c.dims.size())};
        // next_permutation returns false after the last order, so the walk has to start from the
        // ascending one to reach them all. The do loop tests that first order, the identity,
        // before it steps on.
        std::iota(parms.order.begin(), parms.order.end(), 0U);
        do
            ExpectMoves<Permute>(x, c.stored, parms, reference::Permute(x, parms.order));
        while (std::next_permutation(parms.order.begin(), parms.order.end()));
    }
}

// With five axes the first two are batch axes. The order 0, 1, 4, 2, 3 leaves them in place and
// turns 2x3x2x4x5 into 2x3x5x2x4. Swapping axes 1 and 2 would move one of them, so building the
// network must fail.
TEST(PermuteLayer, MovesNoBatchAxisAboveRankFour)
{
    const Tensor x = Distinct({2, 3, 2, 4, 5});
    const DlSystem::PermuteParms within{{0, 1, 4, 2, 3}};
    ExpectMoves<Permute>(x, Stored::Image, within, reference::Permute(x, within.order));

    const DlSystem::PermuteParms across{{0, 2, 1, 3, 4}};
    Network net;
    net.Input("x", x);
    net.Add<Permute>("y", across.CalcOutputDim(x.dims), "x", across);
    EXPECT_RAISES(net.Build("y"), ErrorCode::GpuLayerParamNotSupported, "Invalid number of dimensions.");
}

// Results alone would not show that a slower path was taken, so this compares kernel names. The
// identity order needs no permute kernel, and an order that moves the batch takes a single buffer
// kernel.
TEST(PermuteLayer, TakesTheCheapestPath)
{
    const auto kernelsFor = [](const DlSystem::PermuteParms& parms) {
        const Tensor x = Distinct({2, 3, 4, 5});
        Network net;
        net.Input("x", x);
        net.Add<Permute>("y", parms.CalcOutputDim(x.dims), "x", parms);
        net.Build("y");
        Network::Strings names = net.KernelNames();
        // A search from position 0 backwards can match only at the start, so this tests for the
        // prefix "permute".
        const auto isOther = [](const std::string& name) { return name.rfind("permute", 0) != 0; };
        // The kept names stay in order and repeats are kept, which the expected count of two
        // relies on.
        names.erase(std::remove_if(names.begin(), names.end(), isOther), names.end());
        return names;
    };
    EXPECT_EQ(kernelsFor({{0, 1, 2, 3}}), Network::Strings());
    EXPECT_EQ(kernelsFor({{0, 3, 1, 2}}), Network::Strings(2, "permute_with_width_lastdim_3d"));
    EXPECT_EQ(kernelsFor({{1, 0, 2, 3}}), Network::Strings(1, "permute_buffer_4d"));
}

// Twelve channels in 3 groups are three runs of 4, and the output takes one from each run in turn:
// 0, 4, 8, 1, 5, 9 and so on. With 7 groups of one channel the order does not change.
TEST(ChannelShuffleLayer, InterleavesTheGroups)
{
    const struct {
        Dims dims;
        size_t groups;
        Stored stored;
    } cases[] = {
        {{2, 3, 5, 12}, 3, Stored::Image},
        {{3, 2, 10}, 5, Stored::Buffer},
        {{1, 1, 2, 7}, 7, Stored::DirtyImage},
        {{1, 2, 3000, 24}, 3, Stored::Image}, // folded
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.dims);
        ExpectMoves<ChannelShuffle>(x, c.stored, DlSystem::ChannelShuffleParms{c.groups},
                                    reference::ChannelShuffle(x, c.groups));
    }
}

// The points are the inner bounds between parts, so n points give n + 1 outputs. ExpectMoves
// handles a single output, so the networks are built here.
TEST(SliceLayer, CutsAlongEveryAxis)
{
    const struct {
        Dims dims;
        int axis;
        std::vector<int32_t> points;
        Stored stored;
    } cases[] = {
        {{4, 2, 3, 5}, -4, {1, 3}, Stored::Image},
        {{2, 3, 2, 1, 5}, 1, {2}, Stored::Image}, // the inner of two batch axes
        {{2, 5, 3, 6}, 1, {2}, Stored::Buffer},
        {{2, 5, 3}, 1, {1, 4}, Stored::Btf},
        {{2, 2, 3, 23}, -1, {1, 6, 8, 15}, Stored::DirtyImage}, // every offset within a pixel
        {{4, 7}, 0, {3}, Stored::Feature},
        {{6}, 0, {3}, Stored::Feature},
        {{6000, 19}, 1, {4, 14}, Stored::Image}, // folded
        {{6000, 19}, 0, {100}, Stored::Image},
        {{140002}, 0, {70001}, Stored::Image}, // folded vectors
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DimString(c.dims));
        const Tensor x = Distinct(c.dims);
        // A negative axis counts from the back: for rank four, -1 is 3 and -4 is 0.
        const size_t axis = c.axis < 0 ? c.dims.size() - static_cast<size_t>(-c.axis) : static_cast<size_t>(c.axis);
        Dims bounds(c.points.begin(), c.points.end());
        // With 0 in front and the axis size at the end, each neighbouring pair bounds one part.
        // Points 1, 6, 8, 15 over 23 channels give parts of 1, 5, 2, 7 and 8.
        bounds.insert(bounds.begin(), 0);
        bounds.push_back(c.dims[axis]);

        std::vector<Tensor> expected;
        std::vector<Dims> shapes;
        Network::Strings names;
        for (size_t part = 0; part + 1 < bounds.size(); ++part) {
            expected.push_back(reference::Slice(x, axis, bounds[part], bounds[part + 1] - bounds[part]));
            shapes.push_back(expected.back().dims);
            names.push_back("y" + std::to_string(part));
        }
        for (const Mode mode : kAllModes) {
            Network net(mode);
            net.Input("x", x, c.stored);
            auto& record = net.Add<Slice>(names, shapes, "x");
            // The field is unsigned, so -1 is stored as 4294967295 and the layer has to read it
            // back as signed.
            record.axis = static_cast<uint32_t>(c.axis);
            record.slice_points = c.points;
            const std::vector<Tensor> parts = net.Run(names);
            for (size_t part = 0; part < parts.size(); ++part)
                EXPECT_TRUE(Matches(parts[part], expected[part])) << mode << ", part " << part;
        }
    }
}

// A range runs from begin in steps of the stride and stops before end. In the first case the axes
// give 1, 3, then 1, 3, 5, 7, 9, then 0, 3, 6, then 2 to 5, which makes 2x5x3x4. With a negative
// stride an end of -1 is the place before the first element, so 2 to -1 gives 2, 1, 0.
TEST(StridedSliceLayer, SelectsRanges)
{
    const struct {
        Dims dims;
        // Bit i of the last number drops axis i from the output shape, and the range of such an
        // axis holds one element. For 0b1011 only axis 2 is left, with its elements 0, 2 and 4.
        DlSystem::StridedSliceParms parms; // begin, end, strides, shrunk axes
    } cases[] = {
        {{4, 10, 8, 6}, {{1, 1, 0, 2}, {4, 10, 8, 6}, {2, 2, 3, 1}, 0}},
        {{3, 4, 5, 7}, {{2, 3, 4, 6}, {-1, 0, -1, 0}, {-1, -2, -3, -1}, 0}},
        {{3, 4, 5, 7}, {{2, 0, 1, 0}, {3, 4, 5, 7}, {1, 1, 2, 3}, 0b0001}},
        {{3, 4, 5, 7}, {{1, 0, 3, 0}, {3, 4, 4, 7}, {1, 1, 1, 3}, 0b0100}}, // the batch becomes the height
        {{3, 4, 5, 7}, {{1, 2, 0, 5}, {2, 3, 5, 6}, {1, 1, 2, 1}, 0b1011}},
        {{4, 6}, {{3, 4}, {4, 5}, {1, 1}, 0b11}},
        {{9}, {{7}, {0}, {-3}, 0}},
        {{6000, 19}, {{5999, 1}, {-1, 19}, {-1, 1}, 0}}, // folded
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.dims);
        ExpectMoves<StridedSlice>(x, Stored::Image, c.parms, reference::StridedSlice(x, c.parms));
    }
}

// Each axis is multiplied by its own count, so the first case gives 6x4x12x9. Multiples that are
// all one must give a plain copy.
TEST(TileLayer, RepeatsEveryAxis)
{
    const struct {
        Dims dims;
        std::vector<int32_t> multiples;
        Stored stored;
    } cases[] = {
        {{2, 2, 3, 3}, {3, 2, 4, 3}, Stored::DirtyImage},
        {{2, 3, 8}, {1, 1, 1}, Stored::Buffer},
        {{3, 5}, {5, 2}, Stored::Feature},
        {{300}, {3}, Stored::Image},
        {{2, 2729, 3}, {2, 3, 1}, Stored::Image},       // the longest rows that the tile kernel takes
        {{2, 1, 50, 7}, {2, 2, 100, 3}, Stored::Image}, // would be folded
        {{3, 1, 2}, {7000, 1, 1}, Stored::Image},       // higher than any image
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.dims);
        ExpectMoves<Tile>(x, c.stored, DlSystem::TileParms{c.multiples}, reference::Tile(x, c.multiples));
    }
}

// The type is given to the record and also to the network as the precision of "y", both before
// GivesExactly runs it.
void ExpectCast(const Tensor& x, Precision precision, const Tensor& expected)
{
    Network net;
    net.Input("x", x);
    net.Add<Cast>("y", x.dims, "x").precision = precision;
    net.SetPrecision("y", precision);
    EXPECT_TRUE(net.GivesExactly("y", expected));
}

TEST(CastLayer, ConvertsBetweenTypes)
{
    // Casting to int drops the fraction towards zero and clamps 3e9 to the ends of the int range.
    // In half, numbers above 2048 are 2 apart, so 2049 is a tie that goes to the even neighbour
    // 2048, and 3e9 becomes infinity.
    const Tensor x({2, 1, 1, 3}, {1.75, -1.75, 0.25, 2049, 3e9, -3e9});
    const Tensor truncated(x.dims, {1, -1, 0, 2049, 2147483647, -2147483648.0});
    const Tensor halves(x.dims, {1.75, -1.75, 0.25, 2048, INFINITY, -INFINITY});
    const std::pair<Precision, const Tensor&> cases[] = {
        {Precision::Int32, truncated}, {Precision::Float16, halves}, {Precision::Float32, x}};
    for (const auto& [precision, expected] : cases)
        ExpectCast(x, precision, expected);

    // The cast to half expects the input itself back, so Random has to give values that half can
    // represent.
    const Tensor folded = Random({2, 1, 1700, 37}, 1, -100, 100);
    ExpectCast(folded, Precision::Int32, Map(folded, [](double value) { return std::trunc(value); }));
    ExpectCast(folded, Precision::Float16, folded);
}

// Each of these would read or write outside a tensor, divide by zero, or give other numbers than the record asks for.
TEST(DataMovementLayers, RefuseParametersThatDoNotFit)
{
    using namespace DlSystem;
    const Dims dims = {2, 3, 4, 6};
    // The 6 channels are declared as two outputs of 3. Point 4 would give 4 and 2, and axis -5
    // resolves to -5 + 4 = -1.
    const auto slice = [](Network& net, int axis, int32_t point) {
        auto& record = net.Add<Slice>({"y", "z"}, Dims{2, 3, 4, 3}, "x");
        record.axis = static_cast<uint32_t>(axis);
        record.slice_points = {point};
    };
    // From 1 with stride 1 there are 2 rows, not the declared 3. With stride -1 the range never
    // reaches its end of 3 and is empty.
    const auto strided = [&](Network& net, int32_t begin, int32_t stride) {
        net.Add<StridedSlice>("y", dims, "x", StridedSliceParms({0, begin, 0, 0}, {2, 3, 4, 6}, {1, stride, 1, 1}, 0));
    };
    const decltype(PadParms::paddings) none(4);
    const struct {
        std::function<void(Network&)> add;
        const char* text;
        ErrorCode code = ErrorCode::GpuLayerParamInvalid;
    } cases[] = {
        {[&](Network& net) {
             net.Add<Pad>("y", dims, "x", PadParms{none, PaddingType::Reflect});
         },
         "reflect"},
        {[&](Network& net) {
             net.Add<Pad>("y", Dims{2, 3, 4, 7}, "x", PadParms{none});
         },
         "paddings"},
        {[&](Network& net) { // an empty input, which no input layer gives, and a padding too long for the pad kernel
             net.AddCustom("e", Dims{2, 3, 0}, "x", [](DnnRuntime::GpuLayer& layer, DnnRuntime::NeuralNetworkGpu& gpu) {
                 layer.CreateOutput(gpu.GetBufferCatalog(), 0, DnnRuntime::DataArrangement::NHWC_IMAGE, CL_FLOAT);
             });
             // The shape is consistent, as 0 + 33000 + 1 = 33001, so the refusal has to come from
             // the missing channels.
             net.Add<Pad>("y", Dims{2, 3, 33001}, "e", PadParms{{{0, 0}, {0, 0}, {33000, 1}}});
         },
         "cannot pad an input without channels"},
        {[&](Network& net) {
             net.Add<Permute>("y", dims, "x", PermuteParms{{0, 1, 1, 3}});
         },
         "Permute order is invalid.", ErrorCode::GpuLayerParamNotSupported},
        {[&](Network& net) {
             // The order is valid, but it would give 2x4x3x6 instead of the declared shape.
             net.Add<Permute>("y", dims, "x", PermuteParms{{0, 2, 1, 3}});
         },
         "axes"},
        {[&](Network& net) { net.Add<ChannelShuffle>("y", dims, "x", ChannelShuffleParms{0}); }, "in 0 groups"},
        {[&](Network& net) { net.Add<ChannelShuffle>("y", dims, "x", ChannelShuffleParms{4}); }, "in 4 groups"},
        {[&](Network& net) {
             net.Add<ChannelShuffle>("y", dims, "x", ChannelShuffleParms{2, ChannelShuffleParms::ShuffleType{1}});
         },
         "", ErrorCode::GpuKernelParamInvalid},
        {[&](Network& net) { slice(net, -5, 3); }, "has defined axis -1 that mismatches with batch dimension 1"},
        {[&](Network& net) { slice(net, 3, 4); }, "slice points"},
        {[&](Network& net) { strided(net, 1, 1); }, "ranges"},
        {[&](Network& net) { strided(net, 1, -1); }, "ranges"},
        {[&](Network& net) {
             net.Add<Tile>("y", dims, "x", TileParms{{1, 2, 1, 1}});
         },
         "multiples"},
    };
    // Adding a record must succeed even with bad parameters, since the error is expected from
    // Build.
    for (const auto& c : cases) {
        Network net;
        net.Input("x", Distinct(dims));
        c.add(net);
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

} // namespace
} // namespace test
