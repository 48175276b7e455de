/*
 * Checks the size arithmetic of layers: how many cells a window yields, how much padding goes
 * before the input, and which output shape follows from a layer's parameters. Each window case
 * runs once horizontally and once vertically, with unrelated numbers in the other direction. The
 * parameter structs are filled by position, so the order of their members matters to every
 * initializer here. The last tests cover shapes computed for whole layers and the parameters that
 * are refused.
 */
#include "core/network/Layers.h"
#include "support/Raises.h"

namespace DlSystem::LayerDescriptor {
namespace {

using S = PaddingSizeStrategy;

// One row describes a single direction: the input cells, the window, and the expected output cells
// and padding before the input. Tests whose parameters have no dilation ignore that member.
struct WindowCase {
    S strategy;
    int in, size, stride, padding;
    unsigned dilation;
    int64_t out;
    int outPadding;
};

// The case in one direction and unrelated values in the other, so that a mix-up of the two shows.
ConvParms Conv(const WindowCase& c, bool vertical)
{
    if (vertical)
        return {1, 11, c.size, 6, c.padding, PaddingType::Zero, c.strategy, 7, c.stride, 1, 5, c.dilation};
    return {1, c.size, 11, c.padding, 6, PaddingType::Zero, c.strategy, c.stride, 7, 1, c.dilation, 5};
}

TEST(ConvParms, GivesOutputSizeAndPadding)
{
    // A dilated window spans (size - 1) * dilation + 1 cells. Explicit counts padding on both
    // sides and rounds down: (8 + 2 * 2 - 3) / 2 + 1 = 5. Valid ignores the given padding. Same
    // gives the input divided by the stride, rounded up, and halves the padding this needs: 7
    // cells at stride 2 give 4, needing 3 * 2 + 3 - 7 = 2, so 1 in front. The row with 2 cells and
    // size 3 matters because -1 / 2 truncates to 0 and would yield one window. The last input,
    // 2^24 + 1, has no exact float, so the arithmetic must not pass through one.
    const WindowCase kCases[] = {
        // strategy, in, size, stride, padding, dilation, out, padding
        {S::Explicit, 7, 3, 2, 0, 1, 3, 0},
        {S::Explicit, 8, 3, 2, 2, 1, 5, 2},
        {S::Explicit, 2, 5, 1, 0, 1, 0, 0}, // the window does not fit
        {S::Explicit, 2, 3, 2, 0, 1, 0, 0}, // nor here, by less than a stride
        {S::ExplicitFloor, 10, 3, 1, 0, 2, 6, 0},
        {S::Valid, 7, 3, 2, 1, 1, 3, 0},
        {S::Valid, 10, 3, 2, 0, 3, 2, 0},
        {S::Same, 7, 3, 2, 0, 1, 4, 1},
        {S::Same, 8, 3, 2, 0, 1, 4, 0}, // the odd cell goes after the input
        {S::Same, 7, 3, 1, 0, 3, 7, 3}, // dilation widens the padding
        {S::Same, 8, 1, 4, 0, 1, 2, 0}, // a stride beyond the window needs none
        {S::Same, 16777217, 1, 1, 0, 1, 16777217, 0},
    };
    for (const WindowCase& c : kCases) {
        SCOPED_TRACE(&c - kCases);
        EXPECT_EQ(Conv(c, false).CalcOutputWidth(c.in), static_cast<size_t>(c.out));
        EXPECT_EQ(Conv(c, true).CalcOutputHeight(c.in), static_cast<size_t>(c.out));
        // The 99 belongs to the other direction and must not affect the checked half of the pair.
        EXPECT_EQ(Conv(c, false).CalcPaddingSize(c.in, 99).first, c.outPadding);
        EXPECT_EQ(Conv(c, true).CalcPaddingSize(99, c.in).second, c.outPadding);
    }
}

TEST(ConvParms, GivesTransposedOutputSizeAndPadding)
{
    // Explicit gives (4 - 1) * 2 + 3 - 2 * 1 = 7. Valid gives 4 * 2 plus the part of the window
    // beyond the stride, 9 for size 3 and 8 for size 1, where that part must not go negative. Same
    // gives input times stride.
    const WindowCase kCases[] = {
        {S::Explicit, 4, 3, 2, 1, 1, 7, 1}, {S::Valid, 4, 3, 2, 1, 1, 9, 0}, {S::Valid, 4, 1, 2, 0, 1, 8, 0},
        {S::Same, 4, 3, 2, 0, 1, 8, 0},     {S::Same, 4, 5, 2, 0, 1, 8, 1},  {S::Same, 4, 1, 4, 0, 1, 16, 0},
    };
    for (const WindowCase& c : kCases) {
        SCOPED_TRACE(&c - kCases);
        EXPECT_EQ(Conv(c, false).CalcOutputWidthDeconv(c.in), c.out);
        EXPECT_EQ(Conv(c, true).CalcOutputHeightDeconv(c.in), c.out);
        EXPECT_EQ(Conv(c, false).CalcPaddingSizeDeconv(c.in, 99).first, c.outPadding);
        EXPECT_EQ(Conv(c, true).CalcPaddingSizeDeconv(99, c.in).second, c.outPadding);
    }
}

TEST(ConvParms, UnsetVerticalValuesFollowTheHorizontalOnes)
{
    // Zero marks an unset vertical size or stride, and -1 an unset padding, since zero padding is
    // a real value. The height is then (9 + 2 * 1 - 5) / 2 + 1 = 4.
    ConvParms parms{1, 5, 0, 1, -1, PaddingType::Zero, S::Explicit, 2, 0};
    EXPECT_EQ(parms.CalcOutputHeight(9), 4u);
    EXPECT_EQ(parms.CalcOutputHeightDeconv(4), 9);

    // The vertical stride is still unset and follows this zero, which must give no output instead
    // of a division by zero.
    parms.stride = 0;
    EXPECT_EQ(parms.CalcOutputHeight(9), 0u);
}

TEST(PoolingParms, GivesOutputSizeAndPadding)
{
    // Unlike convolution, Explicit rounds up here: (6 + 2 - 3) / 2 gives 3, plus 1 is 4, where
    // ExplicitFloor gives 3. Asymmetric counts the padding on one side only: 6 + 1 - 3 + 1 = 5.
    const WindowCase kCases[] = {
        {S::Explicit, 5, 2, 2, 0, 1, 3, 0},      {S::Explicit, 6, 3, 2, 1, 1, 4, 1},
        {S::Explicit, 3, 2, 2, 1, 1, 2, 1}, // a third window would start in the padding
        {S::ExplicitFloor, 6, 3, 2, 1, 1, 3, 1}, {S::Asymmetric, 6, 3, 1, 1, 1, 5, 1},
        {S::Valid, 5, 2, 2, 0, 1, 2, 0},         {S::Same, 7, 5, 2, 0, 1, 4, 2},
        {S::Same, 8, 1, 4, 0, 1, 2, 0},          {S::Same, 8, 3, 0, 0, 1, 0, 0},
    };
    for (const WindowCase& c : kCases) {
        SCOPED_TRACE(&c - kCases);
        // The padding is passed negated, yet the sizes and CalcPaddingSize() use its magnitude.
        // PadY() returns the stored sign.
        const PoolingParms x{c.size, 11, c.stride, 7, PoolingType::Max, c.strategy, false, -c.padding, -6};
        const PoolingParms y{11, c.size, 7, c.stride, PoolingType::Max, c.strategy, false, -6, -c.padding};
        EXPECT_EQ(x.CalcOutputWidth(c.in), c.out);
        EXPECT_EQ(y.CalcOutputHeight(c.in), c.out);
        EXPECT_EQ(x.CalcPaddingSize(c.in, 99).first, c.outPadding);
        EXPECT_EQ(y.CalcPaddingSize(99, c.in).second, c.outPadding);
        EXPECT_EQ(y.PadY(), c.strategy == S::Asymmetric ? 0 : -c.padding);
    }
}

Dims HostDims(InputParams::ColorSpace space)
{
    Input input("in", {1, 4, 6, 3}, 0);
    input.input_color_space = space;
    return input.CalcInputDim();
}

TEST(OutputDims, FollowFromTheParameters)
{
    constexpr auto kMax = ArgReductionOpType::ArgMax;
    // In the second slice the last argument's bit 0 removes the first axis, (-1 - 9) / -2 gives 5,
    // and a stride of zero gives 1. Scaling rounds down, 11 * 0.5 to 5. Reducing both axes leaves
    // {1}, not an empty shape. A correlation template taller than its input gives 0 instead of
    // wrapping around. Nv21 needs 4 * 6 * 3 / 2 = 36 values.
    const std::pair<Dims, Dims> kCases[] = {
        {PermuteParms{{0, 3, 1, 2}}.CalcOutputDim({1, 7, 8, 16}), {1, 16, 7, 8}},
        {ScalingParms{0, false, ResizeMode::Bilinear, 0.5F, 2}.CalcOutputDim({1, 11, 20, 3}), {1, 5, 40, 3}},
        {StridedSliceParms({0, 1}, {1, 9}, {1, 3}, 0).CalcOutputDim({1, 10}), {1, 3}},
        {StridedSliceParms({0, 9, 0}, {1, -1, 4}, {1, -2, 0}, 1).CalcOutputDim({1, 10, 4}), {5, 1}},
        {PadParms{{{0, 0}, {1, 2}}}.CalcOutputDim({2, 3}), {2, 6}},
        {ArgMaxParms(1, kMax, false).CalcOutputDim({2, 5, 7}), {2, 7}},
        {ArgMaxParms(1, kMax, true).CalcOutputDim({2, 5, 7}), {2, 1, 7}},
        {ArgMaxParms(3, kMax, false).CalcOutputDim({9}), {1}},
        {ReductionParms{{0, 1}, false}.CalcOutputDim({2, 3}), {1}},
        {TopkParms{5}.CalcOutputDim({2, 100}), {2, 5}},
        {TileParms{{2, 1}}.CalcOutputDim({2, 3}), {4, 3}},
        {ExtractGlimpseParms{8, 6}.CalcOutputDim({2, 64, 64, 3}), {2, 6, 8, 3}},
        {GatherParms{1}.CalcOutputDim({4, 10, 3}, {2, 5}), {4, 2, 5, 3}},
        {GatherParms{3}.CalcOutputDim({4, 10, 3}, {2, 5}), {4, 10, 3}},
        {CrossCorrelation::CalcOutputDim({2, 32, 4, 16}, {5, 6, 16}), {2, 28, 0, 1}},
        {PixelShuffle::CalcOutputDim({1, 8, 3, 18}, 2), {1, 16, 6, 4}},
        {PixelShuffle::CalcOutputDim({1, 8, 3, 18}, 0), {1, 0, 0, 0}},
        {HeatmapMaxKeypoint::CalcOutputDim({2, 56, 56, 17}), {2, 17, 4}},
        {HostDims(InputParams::ColorSpace::Bgr), {1, 4, 6, 3}},
        {HostDims(InputParams::ColorSpace::Rgba), {1, 4, 6, 4}},
        {HostDims(InputParams::ColorSpace::Nv21), {1, 4, 6, 36}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(c.first, c.second) << "case " << &c - kCases;
}

TEST(OutputDims, AreRefusedForMalformedParameters)
{
    // Axis 4 is the first one outside a rank 4 input, so this tests the bound itself.
    const PermuteParms permute{{0, 4}};
    EXPECT_RAISES(permute.CalcOutputDim({1, 2, 3, 4}), 1002, "value 4 must be  less than input dimension size 4");
    EXPECT_RAISES(HeatmapMaxKeypoint::CalcOutputDim({1, 2, 3}), 205, "to be rank 4, got rank 3");
    EXPECT_RAISES(HostDims(static_cast<InputParams::ColorSpace>(7)), 1002, "in has unsupported input color space : 7");
    EXPECT_THROW(ScalingParms().CalcOutputDim({2, 3}), std::out_of_range);
    EXPECT_THROW(TileParms().CalcOutputDim({2, 3}), std::out_of_range);
}

} // namespace
} // namespace DlSystem::LayerDescriptor
