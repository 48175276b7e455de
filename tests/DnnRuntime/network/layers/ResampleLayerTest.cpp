/*
 * Compares resizing and upsampling with references for data movement. Resizing is tried with both
 * interpolation modes, with and without aligned corners, and with room left over for padding.
 * Upsampling is tested in two ways: with the positions that a pooling layer in the same network
 * produced, and in sparse mode from the values alone. Operations that only move values must match
 * exactly; only bilinear results get a tolerance. The pooling and the upsampling share one set of
 * window parameters, which also determines the pooled size.
 */
#include "support/LayerFixture.h"
#include "support/reference/DataMovement.h"

namespace test {
namespace {

using DlSystem::DimString;
using DlSystem::ErrorCode;
using DlSystem::PoolingParms;
using DlSystem::ResizeMode;
using DlSystem::ScalingParms;

void ExpectResized(const Tensor& x, const ScalingParms& parms, const Tensor& expected)
{
    SCOPED_TRACE(DimString(x.dims) + " to " + DimString(expected.dims));
    for (const Mode mode : kFloatAndHalf) {
        Network net(mode);
        net.Input("x", x, Stored::DirtyImage);
        net.Add<Scaling>("y", expected.dims, "x", parms);
        EXPECT_TRUE(parms.resize_mode == ResizeMode::Bilinear ? net.Gives("y", expected)
                                                              : net.GivesExactly("y", expected));
    }
}

TEST(ResizeLayer, FillsTheOutput)
{
    const struct {
        Dims dims;
        size_t height;
        size_t width;
    } cases[] = {
        {{2, 4, 6, 5}, 8, 15},    {{1, 7, 8, 3}, 31, 4}, // 7 * (31 / 7) is less than 31 in float
        {{1, 8, 6, 1}, 4, 26},                           // and 13 / (26 / 6) less than 3
        {{1, 5, 4}, 3, 1},                               // no two corners to align
        {{1, 2, 3, 22}, 2, 4097},                        // into a folded image
    };
    for (const auto& c : cases) {
        const Tensor x = Random(c.dims);
        for (const bool aligned : {false, true}) {
            // The 9 is the padding value. Here the scaled input fills the output, so a 9 in the
            // result would mean that cells were left uncovered.
            ExpectResized(x, {9, false, ResizeMode::Bilinear, 0, 0, aligned},
                          reference::ResizeBilinear(x, c.height, c.width, aligned));
            ExpectResized(x, {9, false, ResizeMode::NearestNeighbor, 0, 0, aligned},
                          reference::ResizeNearest(x, c.height, c.width, aligned));
        }
    }
}

TEST(ResizeLayer, PadsWhatTheScaledInputLeavesFree)
{
    const Tensor x = Random({7, 7, 3});
    // Adds columns of 9 to the left and right of the scaled image, and no rows.
    const auto beside = [](const Tensor& scaled, size_t left, size_t right) {
        return reference::Pad(scaled, {{0, 0}, {left, right}, {0, 0}}, 9);
    };
    // Keeping the proportions of a 7 by 7 input in an output of 31 by 41 gives 31 by 31 and leaves
    // ten columns. Bilinear mode puts them all on the right, while nearest neighbour puts five on
    // each side.
    ExpectResized(x, {9, true, ResizeMode::Bilinear}, beside(reference::ResizeBilinear(x, 31, 31), 0, 10));
    ExpectResized(x, {9, true, ResizeMode::Bilinear, 0, 0, true},
                  beside(reference::ResizeBilinear(x, 31, 31, true), 0, 10));
    ExpectResized(x, {9, true, ResizeMode::NearestNeighbor}, beside(reference::ResizeNearest(x, 31, 31), 5, 5));
    // Here the proportions are free, and the padding is asked for explicitly: two columns in all,
    // one on each side of 14, for an output 16 wide.
    ExpectResized(x, {9, false, ResizeMode::NearestNeighbor, 0, 2}, beside(reference::ResizeNearest(x, 9, 14), 1, 1));
}

PoolingParms Windows(int size, int stride, int padding = 0)
{
    PoolingParms parms{size, size, stride, stride, DlSystem::PoolingType::MaxWithPositions};
    parms.padding_size_strategy = DlSystem::PaddingSizeStrategy::ExplicitFloor;
    // The padding is stored negated, so the callers can pass a positive number.
    parms.pad_x = parms.pad_y = -padding;
    return parms;
}

struct UpsampleCase {
    Dims dims; // before pooling, and after upsampling
    PoolingParms windows;
};

// With windows of 3 and stride 3, eight rows hold two windows and eleven columns three, so rows 6
// and 7 and columns 9 and 10 belong to none.
const UpsampleCase kUpsampleCases[] = {
    {{2, 4, 6, 6}, Windows(2, 2)},    {{1, 8, 11, 3}, Windows(3, 3)}, // no window covers the last rows and columns
    {{1, 6, 5, 4}, Windows(2, 2, 1)}, {{3, 8, 7, 5}, Windows(3, 2)},
    {{1, 5, 6, 1}, Windows(3, 1, 1)}, // one maximum in many windows
};

// Takes dimensions of rank 4 by value and replaces only height and width: {2, 4, 6, 6} under
// windows of 2 with stride 2 becomes {2, 2, 3, 6}.
Dims PooledDims(Dims dims, const PoolingParms& windows)
{
    dims[1] = static_cast<size_t>(windows.CalcOutputHeight(static_cast<int>(dims[1])));
    dims[2] = static_cast<size_t>(windows.CalcOutputWidth(static_cast<int>(dims[2])));
    return dims;
}

TEST(UpsampleLayer, PutsEachMaximumBackInItsPlace)
{
    for (const auto& c : kUpsampleCases) {
        const Tensor x = Random(c.dims);
        const Dims pooled = PooledDims(c.dims, c.windows);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x);
            // The upsampling has to get the same windows as the pooling, since a position only has
            // meaning within its window.
            net.Add<Pooling>({"maxima", "positions"}, pooled, "x", c.windows);
            net.Add<Upsample>("y", c.dims, {"maxima", "positions"}, c.windows);
            EXPECT_TRUE(net.GivesExactly("y", reference::KeepMaxima(x, c.windows, pooled[1], pooled[2])));
        }
    }
}

TEST(UpsampleLayer, InSparseModeFillsTheFirstCellOfEachWindow)
{
    // Pooling reads no folded image, but a sparse upsampling can write one.
    std::vector<UpsampleCase> cases(std::begin(kUpsampleCases), std::end(kUpsampleCases));
    // The output row needs 4096 * 8 = 32768 pixels and is folded, while the pooled input still
    // fits: 2048 columns make exactly 16384 pixels, and the 2047 of the next case a little less.
    cases.push_back({{1, 4, 4096, 32}, Windows(2, 2)});
    cases.push_back({{1, 4, 4096, 32}, Windows(3, 2)});
    for (const auto& c : cases) {
        const Tensor x = Distinct(PooledDims(c.dims, c.windows));
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x);
            net.Add<Upsample>("y", c.dims, "x", c.windows).sparse_mode = true;
            EXPECT_TRUE(net.GivesExactly("y", reference::Perforate(x, c.windows, c.dims[1], c.dims[2])));
        }
    }
}

TEST(UpsampleLayer, RefusesWindowsWithGapsOrNoSize)
{
    // Stride 3 over size 2 would leave a gap between windows. A stride of 0 is not larger than the
    // size, so that comparison lets it through and it needs a check of its own, with either size.
    const std::pair<PoolingParms, const char*> cases[] = {
        {Windows(2, 3), "Upsample stride 3  must be <= upsample size 2 for upsample kernel"},
        {Windows(0, 0), "at least 1"},
        {Windows(2, 0), "at least 1"},
    };
    for (const auto& [windows, text] : cases) {
        Network net;
        net.Input("x", Distinct({2, 2, 4}));
        net.Add<Upsample>("y", Dims{4, 4, 4}, "x", windows).sparse_mode = true;
        EXPECT_RAISES(net.Build("y"), ErrorCode::GpuLayerParamInvalid, text);
    }
}

} // namespace
} // namespace test
