/*
 * Compares the reduction layer with a reference over sets of axes, operations, ranks and modes. A
 * helper lists the sets of axes, and another turns a list of reductions into one network with an
 * output for each, so that they all read the same input. Names built from the axes and the kept
 * flag tie an output to its expected tensor and identify it in a failure. Separate tests cover
 * inputs large enough to overflow a half or to fold an image, and the errors raised on Build.
 */
#include "support/LayerFixture.h"
#include "support/reference/Reduction.h"

namespace test {
namespace {

using DlSystem::ErrorCode;
using DlSystem::ReductionParms;
using Op = DlSystem::ReductionOpType;

constexpr Op kOperations[] = {Op::Mean, Op::Product, Op::Sum, Op::Min, Op::Max};

// Every set of axes, with and without kept dimensions.
std::vector<ReductionParms> AllReductions(size_t rank)
{
    std::vector<ReductionParms> all;
    // Bit n of the set stands for axis n, so set 5 gives axes 0 and 2, in rising order. Starting
    // from 1 leaves out the empty set; rank 4 gives 15 sets and 30 reductions.
    for (unsigned set = 1; set < 1u << rank; ++set) {
        std::vector<size_t> axes;
        for (size_t axis = 0; axis < rank; ++axis) {
            if ((set >> axis & 1) != 0)
                axes.push_back(axis);
        }
        all.push_back({axes, false});
        all.push_back({axes, true});
    }
    return all;
}

// All of the reductions are outputs of one network.
void ExpectReductions(const Tensor& x, Op op, const std::vector<ReductionParms>& reductions, Mode mode)
{
    Network net(mode);
    net.Input("x", x, Stored::DirtyImage);
    std::vector<std::string> names;
    std::vector<Tensor> expected;
    for (const ReductionParms& parms : reductions) {
        // The name must be unique within the network, so a list may not hold the same axes with
        // the same flag twice.
        names.push_back(DlSystem::DimString(parms.axes) + (parms.keep_dims ? " kept" : " dropped"));
        expected.push_back(reference::Reduce(x, op, parms.axes, parms.keep_dims));
        net.Add<Reduction>(names.back(), expected.back().dims, "x", parms).op = op;
    }

    const std::vector<Tensor> outputs = net.Run(names);
    for (size_t i = 0; i < outputs.size(); ++i)
        EXPECT_TRUE(Matches(outputs[i], expected[i], Tolerance(mode)))
            << "operation " << static_cast<int>(op) << " over " << names[i] << " of " << DlSystem::DimString(x.dims)
            << " in " << mode;
}

TEST(ReductionLayer, MatchesTheDefinitionsOverEverySetOfAxes)
{
    for (const Op op : kOperations) {
        // All on the far side of zero, so that neither padding nor a start value can pass for a result.
        const double centre = op == Op::Max ? -1 : 1;
        // Values lie between -1.25 and -0.75 for Max and between 0.75 and 1.25 otherwise. A
        // padding of zero would win either a maximum or a minimum, and would turn a product into
        // zero.
        const Tensor x = Random({3, 2, 5, 6}, 1, centre - 0.25, centre + 0.25);
        for (const Mode mode : kFloatAndHalf)
            ExpectReductions(x, op, AllReductions(4), mode);
    }
}

TEST(ReductionLayer, TakesASingleElementOfAnyRankAndHalfTensors)
{
    for (const Dims& dims : {Dims{1, 2, 5, 6}, Dims{2, 5, 6}, Dims{5, 6}, Dims{6}})
        ExpectReductions(Random(dims), Op::Sum, AllReductions(dims.size()), Mode::Float);
    ExpectReductions(Random({3, 2, 5, 6}), Op::Mean, AllReductions(4), Mode::HalfTensors);
}

// 65536 channels fill 16384 pixels, and as no value is below 1 their sum is at least 65536, over
// the 65504 of a half. Over the batch, eight values of at least 10000 reach 80000. The means fit
// in both cases, so only an intermediate sum can overflow.
TEST(ReductionLayer, TakesLargeTensors)
{
    // The longest image row; its sum is beyond the largest half.
    for (const Mode mode : kFloatAndHalf)
        ExpectReductions(Random({2, 1, 65536}, 1, 1, 3), Op::Mean, {{{2}, true}}, mode);

    // So is this sum over the batch.
    ExpectReductions(Random({8, 1, 2, 5}, 1, 10000, 30000), Op::Mean, {{{0}, true}, {{0, 2}, false}}, Mode::Half);

    // Results that are folded once the axis is dropped.
    ExpectReductions(Random({1, 300, 2, 221}), Op::Sum, {{{2}, false}}, Mode::Float);
    // Dropping the axis moves the 221 up to be the channels, which take 56 pixels, and 300 * 56 =
    // 16800 no longer fits a row of 16384.
    ExpectReductions(Random({2, 300, 221, 2}), Op::Sum, {{{3}, false}}, Mode::Float);
}

TEST(ReductionLayer, RefusesWhatItCannotRun)
{
    constexpr auto kUnknown = static_cast<Op>(5);
    // The same fault is reported differently depending on the axis: Int32 finds no kernel on axis
    // 3 but a type mismatch on axis 2, and the unknown operation has its own text for the batch.
    // Axis 4 is one past the end of a tensor of rank 4.
    const struct {
        size_t axis;
        Op op;
        Precision precision;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {0, kUnknown, Precision::Float32, ErrorCode::GpuKernelNotSet, "no kernel available to reduce batch elements"},
        {1, kUnknown, Precision::Float32, ErrorCode::GpuKernelNotSet, "for specified reduction type"},
        {3, Op::Sum, Precision::Int32, ErrorCode::GpuKernelNotSet, "for specified data type"},
        {2, Op::Sum, Precision::Int32, ErrorCode::TensorCastFailed, "type mismatch"},
        {4, Op::Sum, Precision::Float32, ErrorCode::GpuLayerParamInvalid, "cannot reduce axes"},
    };
    const Tensor x({2, 3, 4, 5});
    for (const auto& c : cases) {
        const ReductionParms parms{{c.axis}, true};
        Network net;
        net.Input("x", x);
        net.SetPrecision("x", c.precision);
        net.Add<Reduction>("y", parms.CalcOutputDim(x.dims), "x", parms).op = c.op;
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

} // namespace
} // namespace test
