// The data-moving kernels, forms and refusals that no layer reaches.
#include "DnnRuntime/kernels/compute/ChannelShuffleKernel.h"
#include "DnnRuntime/kernels/layout/FloatPrecisionConvertKernel.h"
#include "DnnRuntime/kernels/layout/PermuteBufferKernel.h"
#include "DnnRuntime/kernels/layout/ReorderBufferKernel.h"
#include "DnnRuntime/kernels/layout/ReshapeKernel.h"
#include "DnnRuntime/kernels/layout/SliceKernel.h"
#include "DnnRuntime/kernels/layout/StridedSliceKernel.h"
#include "DnnRuntime/kernels/layout/TileKernel.h"
#include "DnnRuntime/kernels/layout/ZeroPadRGBImageKernel.h"
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "support/KernelFixture.h"
#include "support/reference/DataMovement.h"

#include <cmath>

namespace test {
namespace {

using namespace DnnRuntime;
using std::make_shared;

// Run feeds a kernel its single input and returns its first output. Tests that go through several
// modes make a context for each instead of using the shared one.
class LayoutKernels : public testing::Test {
protected:
    static Tensor Run(const KernelPtr& kernel, const Tensor& input) { return RunKernel(kernel, {input}).at(0); }

    const ContextPtr context = MakeContext();
};

TEST_F(LayoutKernels, ChannelShuffleOnImages)
{
    const std::pair<Dims, int> cases[] = {
        {{3, 8, 6}, 2}, {{2, 7, 15}, 5}, {{1, 2, 9000}, 2}}; // the last exceeds a work group
    for (const Mode mode : kFloatAndHalf) {
        for (const auto& [dims, groups] : cases) {
            const Tensor x = Distinct(dims);
            const Tensor y = Run(ChannelShuffleImageKernel::Create(MakeContext(mode), dims, groups), x);
            // Images hold four channels to a pixel, so 6 channels come back as 8. Unpadded drops
            // the extra ones before the comparison.
            EXPECT_TRUE(Matches(Unpadded(y, dims.back()), reference::ChannelShuffle(x, static_cast<size_t>(groups))));
        }
    }
}

// The last output pixel of a position reaches past the position's last input pixel, which must give zeros and not the
// next position's channels.
TEST_F(LayoutKernels, ChannelSliceStaysInsideEachPosition)
{
    // Output pixels straddle two input pixels at these offsets. With 7 channels from offset 1, the
    // second output pixel covers channels 5 to 8, but the position's last pixel ends at channel 7.
    const struct {
        size_t channels;
        size_t offset;
        size_t size;
    } cases[] = {{7, 1, 6}, {8, 3, 5}, {12, 6, 6}, {13, 5, 8}};
    for (const auto& c : cases) {
        const Tensor x = Distinct({2, 3, c.channels});
        const Dims part = {2, 3, c.size};
        // The outer remainder keeps full pixels as they are: a size of 6 is padded by 2, a size of
        // 8 by 0 and not by 4.
        const Tensor expected =
            reference::Pad(reference::Slice(x, 2, c.offset, c.size), {{0, 0}, {0, 0}, {0, (4 - c.size % 4) % 4}});
        const auto kernel = SliceKernelFactory(context).Create(x.dims, part, 2, c.offset);
        // The factory chooses the kernel, so the name is asserted first. Otherwise the case could
        // pass without running the kernel it is meant for.
        ASSERT_EQ(kernel->GetName(), "crop_nonmultiple_4_channels");
        EXPECT_TRUE(Matches(Run(kernel, x), expected)) << c.channels << " channels from " << c.offset;
    }
}

TEST_F(LayoutKernels, TileReadsABufferAndZeroesThePadding)
{
    const Tensor x = Distinct({2, 3, 3});
    // Tiling 3 channels three times gives 9, which need 3 zeros to fill three pixels.
    const Tensor expected = reference::Pad(reference::Tile(x, {2, 2, 3}), {{0, 0}, {0, 0}, {0, 3}});
    for (const Mode mode : kFloatAndHalf)
        EXPECT_TRUE(Matches(
            Run(TileKernel::Create(MakeContext(mode), x.dims, 3, {2, 2, 3}, {4, 6, 9}, GpuTensorType::Buffer), x),
            expected));
}

TEST_F(LayoutKernels, ReshapeKeepsTheOrder)
{
    // Both shapes of a pair hold the same number of values, such as 6000 * 20 = 2 * 5000 * 12 =
    // 120000. The expected tensor is therefore the input's values in unchanged order under the new
    // dimensions.
    const std::pair<Dims, Dims> cases[] = {
        {{2, 6, 3}, {4, 3, 3}},    {{24}, {3, 8}},
        {{3, 2, 8}, {48}},         {{6000, 20}, {2, 5000, 12}}, // from a folded image
        {{2, 5000, 12}, {120000}},                              // to one
    };
    for (const auto& [from, to] : cases) {
        const Tensor x = Distinct(from);
        EXPECT_TRUE(
            Matches(Unpadded(Run(make_shared<ReshapeKernel>(context, from, to), x), to.back()), {to, x.values}));
    }
}

TEST_F(LayoutKernels, PrecisionConversionsRoundToNearest)
{
    const Dims dims = {1, 2, 4};
    // Half floats are 2 apart above 2048, so 2049 and 2051 are ties and go to the even mantissa,
    // 2048 and 2052. Just above 1 they are 1/1024 apart, which takes 1.0007 up to the next one.
    // 65504 is the largest finite half, and 1e5 overflows to infinity.
    const Tensor floats(dims, {1, -2.5, 2049, 2051, 1.0007, 65504, 1e5, 0});
    const Tensor halves(dims, {1, -2.5, 2048, 2052, 1 + 1.0 / 1024, 65504, INFINITY, 0});
    const auto flat = [](const Tensor& tensor) { return Tensor({8}, tensor.values); };
    EXPECT_TRUE(Matches(Run(make_shared<FloatToHalfBufferKernel>(context, dims), floats), halves));
    // Each half has an exact float, so widening must return its input unchanged.
    EXPECT_TRUE(Matches(Run(make_shared<HalfToFloatBufferKernel>(context, dims), halves), halves));
    EXPECT_TRUE(Matches(Run(make_shared<Float2HalfImage2DKernel>(context, dims), floats), halves));
    EXPECT_TRUE(Matches(Run(make_shared<Half2FloatImage1DKernel>(context, Dims{8}), flat(halves)), flat(halves)));
}

TEST_F(LayoutKernels, ZeroPadRgbCopiesOneElement)
{
    const Dims cases[] = {{3, 4, 5, 3}, {3, 4, 5, 6}, {2, 1, 5000, 14}}; // the last into a folded image
    for (const Dims& dims : cases) {
        const Tensor x = Distinct(dims);
        const size_t channels = dims.back();
        // The slice still has a leading dimension of 1. Rebuilding the tensor from its values
        // gives it the rank 3 that the kernel's output has.
        const Tensor second({dims[1], dims[2], channels}, reference::Slice(x, 0, 1, 1).values);
        // Here 3 channels are padded by 1, and 6 and 14 by 2. This shorter formula would add a
        // whole pixel to a multiple of 4, so a new case with such a channel count needs the outer
        // remainder used for the slices above.
        EXPECT_TRUE(Matches(Run(make_shared<ZeroPadRGBImageKernel>(context, 1, x.dims, second.dims), x),
                            reference::Pad(second, {{0, 0}, {0, 0}, {0, 4 - channels % 4}})));
    }
}

TEST_F(LayoutKernels, ReorderHasItsDimensionsButNoProgram)
{
    // The kernel is given the output's dimensions and derives the input's from the order: output
    // axis i is input axis order[i]. Sizes 2, 3 and 4 thus belong to input axes 2, 0 and 1, which
    // makes the input {3, 4, 2}.
    const auto kernel = make_shared<ReorderBufferKernel>(context, Dims{2, 3, 4}, AxisOrder{2, 0, 1});
    EXPECT_EQ(kernel->GetInputDim(0), (Dims{3, 4, 2}));
    EXPECT_RAISES(Run(kernel, Distinct({3, 4, 2})), ErrorCode::GpuKernelNotSet);
}

// Some of these expressions only create a kernel and others also run it. Where both happen inside
// EXPECT_RAISES, the test does not fix which of the two raises.
TEST_F(LayoutKernels, RefuseWhatTheyCannotAddress)
{
    constexpr ErrorCode kLayer = ErrorCode::GpuLayerParamInvalid;
    constexpr ErrorCode kKernel = ErrorCode::GpuKernelParamInvalid;
    const Dims folded = {1, 6000, 20};
    const Dims rank4 = {1, 2, 2, 4};
    const auto tile = [&](int copies) {
        TileKernel::Create(context, {1, 4}, 4, {copies, 1}, {static_cast<size_t>(copies), 4}, GpuTensorType::Image);
    };

    EXPECT_RAISES(Run(make_shared<ReshapeKernel>(context, Dims{4}, Dims{2, 2}), Distinct({4})), kKernel,
                  "from 4 to 2 channels");
    EXPECT_RAISES(Run(ChannelShuffleImageKernel::Create(context, folded, 2), Distinct(folded)), kKernel, "folded");
    EXPECT_RAISES(tile(8192), kKernel, "cannot address");
    // An offset of 6 works for the 12 channels sliced above. Here the input is folded, and the
    // offset has to fall on a pixel.
    EXPECT_RAISES(SliceKernelFactory(context).Create(folded, {1, 6000, 4}, 2, 6), kLayer,
                  "slice offset of 6 (not divisible by 4)");
    EXPECT_RAISES(StridedSliceKernel::Config(rank4, rank4, {}, 0), kLayer,
                  "Invalid input rank to strided slice kernel 4");
    EXPECT_RAISES(PermuteKernelBase::Create(context, rank4, rank4, {0, 2, 1, 3}), kKernel, "input rank: 4");
    EXPECT_RAISES(PermuteBufferKernelBase::Create(context, rank4, rank4, {0, 1, 2, 3, 4}),
                  ErrorCode::GpuLayerParamNotSupported, "Invalid number of dimensions.");
    // Width times depth is 3 * 2 = 6 here, while the {1, 2, 4} of the rounding test gives 8 and is
    // accepted.
    EXPECT_RAISES(Float2HalfImage2DKernel(context, {1, 3, 2}), kLayer, "Width x Depth must be a divisible by 4.");
    EXPECT_RAISES(Half2FloatImage2DKernel(context, {8}), kLayer, "rank 1");
    EXPECT_RAISES(ZeroPadRGBImageKernel(context, 0, {4, 3}, {4, 3}), kLayer);
    EXPECT_RAISES(ReorderBufferKernel(context, {2, 3}, {1, 0}), kLayer, "rank 2");
}

// Returns a shared tensor because ZeroPadImage takes one, and may hand the very same one back.
std::shared_ptr<CpuFloatTensor> HostTensorOf(const Tensor& values)
{
    auto tensor = make_shared<CpuFloatTensor>(values.dims);
    std::copy(values.values.begin(), values.values.end(), tensor->data());
    return tensor;
}

TEST(ZeroPadImage, GrowsEachDimensionAtItsEnd)
{
    // Each pair is the padding before and after a dimension, and the first is 0 throughout: {3}
    // grows to {8}, and {2, 3, 3} to {3, 5, 4}.
    const std::pair<Dims, std::vector<std::pair<size_t, size_t>>> cases[] = {
        {{3}, {{0, 5}}},
        {{2, 3, 3}, {{0, 1}, {0, 2}, {0, 1}}},
    };
    for (const auto& [dims, paddings] : cases) {
        const Tensor expected = reference::Pad(Distinct(dims), paddings);
        const auto padded = ZeroPadImage(HostTensorOf(Distinct(dims)), expected.dims);
        EXPECT_TRUE(Matches({padded->getDimensions(), {padded->data(), padded->data() + padded->getSize()}}, expected));
    }
    const auto image = HostTensorOf(Distinct({2, 2, 3}));
    // With nothing to pad, the same tensor comes back rather than a copy, so a caller that writes
    // to the result also changes its input.
    EXPECT_EQ(ZeroPadImage(image, {2, 2, 3}), image);
}

TEST(ZeroPadImage, RefusesToShrink)
{
    constexpr ErrorCode kShrinks = ErrorCode::GpuLayerParamCombinationInvalid;
    // Dimensions are in the order height, width, depth, and a single dimension counts as depth.
    // Shrinking has an error code of its own, apart from empty sizes, differing ranks and
    // unsupported ranks.
    const struct {
        Dims dims;
        Dims padded;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{2, 2, 3},
         {2, 1, 3},
         kShrinks,
         "Padded width can not be smaller than input width. Padded width: 1 Input width: 2"},
        {{2, 2, 3}, {1, 2, 3}, kShrinks, "input height.  Padded height: 1 Input height: 2"},
        {{3}, {2}, kShrinks, "Padded depth: 2 Input depth: 3"},
        {{2, 0, 3}, {2, 2, 3}, ErrorCode::GpuLayerParamInvalid, "Width must be greater than 0"},
        {{3}, {1, 1, 4}, ErrorCode::GpuLayerParamInvalid, "Dimension size mismatch"},
        {{2, 3}, {2, 4}, ErrorCode::GpuLayerParamInvalid, "rank 2"},
    };
    // The values are never set, since the shapes alone decide the refusal.
    for (const auto& c : cases)
        EXPECT_RAISES(ZeroPadImage(make_shared<CpuFloatTensor>(c.dims), c.padded), c.code, c.text);
}

} // namespace
} // namespace test
