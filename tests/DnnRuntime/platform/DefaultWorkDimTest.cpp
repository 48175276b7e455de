/*
 * Checks the rules that turn tensor shapes into OpenCL global and local sizes, first against known
 * answers and then over a sweep of shapes and limits. Both tests flatten ranges through Sizes so
 * that they compare as plain lists, and both ask a GPUContext whether the device is OpenCL 2 or
 * newer, because some answers depend on it. The sweep fixes no particular answer, only that the
 * size keeps to the limit and could be launched.
 */
#include "DnnRuntime/platform/DefaultWorkDim.h"
#include "DnnRuntime/platform/GPUContext.h"
#include "support/Raises.h"

namespace DnnRuntime {
namespace {

using DlSystem::Dims;

// A null range has no dimensions and so becomes an empty list. That is what {} stands for in the
// table below: no local size was chosen, and the driver is left to pick one.
Dims Sizes(const cl::NDRange& range)
{
    return {range.get(), range.get() + range.dimensions()};
}

TEST(WorkDim, KnownAnswers)
{
    const auto context = std::make_shared<GPUContext>();
    const bool uneven = context->IsOpenCL2OrNewer();
    // The global size reverses the axes and packs the last one by four, rounding up: {2, 9} gives
    // 9 / 4 = 3, then 2, then 1. The greedy rule fills axis by axis: 100 of 256 leaves room for 2,
    // and 200 leaves room for 1. For 1018, which is 2 * 509, the largest divisor within 256 is 2,
    // so only a device that takes uneven groups gets 256.
    const std::pair<cl::NDRange, Dims> cases[] = {
        {ComputeGlobalKernelDimFromTensorDim({7, 5, 3}), {1, 5, 7}},
        {ComputeGlobalKernelDimFromTensorDim({2, 9}), {3, 2, 1}},
        {ComputeGlobalKernelDimFromTensorDim({(1 << 24) + 1}), {(1 << 22) + 1, 1, 1}},
        {ComputeGlobalKernelDimFromTensorDim({1, 1, 1, 4}), {}},
        {ComputeLocalKernelDimGreedy({100, 3, 7}, 256), {100, 2, 1}},
        {ComputeLocalKernelDimGreedy({4, 0, 7}, 256), {4, 1, 1}},
        {ComputeDefault1DLocalKernelDim(context, 1000, 256), {250, 1, 1}},
        {ComputeDefault1DLocalKernelDim(context, 1018, 256), {uneven ? 256u : 2u, 1, 1}},
        {ComputeDefault1DLocalKernelDimWithFixedDims(4, 1, 1, 1, 1, 256), {1, 2, 1}},
        {ComputeDefault1DLocalKernelDimWithFixedDims(8, 0, 128, 1, 1, 256), {4, 1, 1}},
        {ComputeDefault1DLocalKernelDimWithFixedDims(1000, 2, 4, 8, 1, 256), {4, 8, 8}},
        {ComputeDefault1DLocalKernelDimWithFixedDims(1000, 0, 4, 8, 1, 256), {8, 8, 1}},  // the chosen axis counts too
        {ComputeDefault1DLocalKernelDimWithFixedDims(8, 2, 128, 1, 1, 256), {128, 1, 2}}, // a quarter, 4, overfills
        {ComputeDefault2DDimensionsRect(context, {6, 10, 4}, 256, 256), {6, 10, 4}},
        {ComputeDefault2DDimensionsRect(context, {1, 1, 1000}, 256, 256), {}},
        {ComputeDefault2DDimensionsRect(context, {257, 1, 1}, 256, 256), {}},
        {ComputeDefault2DDimensionsRect(context, {101, 6, 1}, 256), {101, 1, 1}},
        {ComputeDefault2DDimensionsRect(context, {257, 1, 1}, 256), uneven ? Dims{64, 1, 1} : Dims{}},
        {ComputeDefault2DDimensionsRectWithFixedChannels({8, 12, 6}, 4, 100), {4, 12, 2}},
        {ComputeDefault2DDimensions({16, 8, 8}, 16, 256), {2, 8, 8}},
        {ComputeDefault2DDimensions({16, 8, 4}, 16, 256), {}},
    };
    for (const auto& [range, expected] : cases)
        EXPECT_EQ(Sizes(range), expected);

    EXPECT_EQ(ComputeRowColumnLocalKernelDim(2, 8, 256, 64), 4u);
    // Arguments that no size can satisfy must raise: a fixed extent of 0, a third dimension of 2
    // in the form with one limit, and 8 fixed channels over an extent of 4.
    EXPECT_RAISES(ComputeDefault1DLocalKernelDimWithFixedDims(4, 0, 1, 0, 1, 256), 802, "must be 1 or greater");
    EXPECT_RAISES(ComputeDefault2DDimensionsRect(context, {4, 4, 2}, 256), 802, "3rd dimension");
    EXPECT_RAISES(ComputeDefault2DDimensionsRectWithFixedChannels({4, 4, 4}, 8, 256), 802,
                  "8 can't be greater than  4");
}

TEST(WorkDim, EveryRuleGivesASizeThatCanBeLaunched)
{
    const auto context = std::make_shared<GPUContext>();
    // 257 is a prime above the lower limit, so with 64 its only usable divisor is 1.
    const size_t extents[] = {1, 2, 3, 7, 16, 48, 257};
    for (const size_t limit : {64, 1024}) {
        for (const size_t x : extents) {
            for (const size_t y : extents) {
                for (const size_t z : extents) {
                    const cl::NDRange global(x, y, z);
                    // Each local size is paired with the global size it was computed for, since
                    // the last two rules get a range of their own instead of the full one.
                    const std::pair<cl::NDRange, cl::NDRange> choices[] = {
                        {global, ComputeDefault2DDimensionsRect(context, global, limit, limit)},
                        {global, ComputeDefault2DDimensionsRectWithFixedChannels(global, x, limit)},
                        {global, ComputeConvolution2DDimensionsForVelm(context, global, y * z, limit)},
                        {global, ComputeConvolution2DDimensions(context, global, 8, limit, 32, 4, 8)},
                        {{x, y, 1}, ComputeDefault2DDimensionsRect(context, {x, y, 1}, limit)},
                        {{x * y, 1, 1}, ComputeDefault1DLocalKernelDim(context, x * y, limit)},
                    };
                    for (const auto& [range, local] : choices) {
                        const Dims sizes = Sizes(local);
                        ASSERT_LE(DlSystem::DimSize(sizes), limit) << x << ' ' << y << ' ' << z;
                        // A null range has no axis to check here. The test for zero comes first
                        // because it also guards the remainder.
                        for (size_t axis = 0; axis < sizes.size(); ++axis)
                            ASSERT_TRUE(sizes[axis] > 0 &&
                                        (context->IsOpenCL2OrNewer() || range.get()[axis] % sizes[axis] == 0));
                    }
                }
            }
        }
    }
}

} // namespace
} // namespace DnnRuntime
