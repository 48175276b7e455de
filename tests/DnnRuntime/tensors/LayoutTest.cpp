/*
 * Checks how tensor dimensions turn into image dimensions. The first test covers the natural and
 * padded shapes of each arrangement, and the other two cover the folding of channel groups into
 * rows and the shapes that raise an error. Each test walks a table of cases, so a new rule usually
 * needs only a new row.
 */
#include "DnnRuntime/tensors/GPUImageLayout.h"
#include "DnnRuntime/tensors/TensorLayout.h"
#include "support/Raises.h"

namespace DnnRuntime {
namespace {

using DlSystem::Dims;

TEST(TensorLayout, DerivesNaturalAndPaddedDimensions)
{
    using Arrangement = DataArrangement;
    // The image arrangements round the last dimension up to a multiple of 4, so 3 becomes 4, 6
    // becomes 8 and even 0 becomes 4. NHWC_IMAGE drops the leading 2 of a four-dimensional shape,
    // while BUFFER keeps it. BTF_IMAGE puts a 1 into a two-dimensional shape. The value 6 names no
    // arrangement and leaves both shapes empty.
    const struct {
        Dims full;
        Arrangement arrangement;
        Dims natural;
        Dims padded;
    } cases[] = {
        {{2, 5, 7, 3}, Arrangement::NHWC_IMAGE, {5, 7, 3}, {5, 7, 4}},
        {{10, 6}, Arrangement::NHWC_IMAGE_MULTIROW, {10, 6}, {10, 8}},
        {{3, 0}, Arrangement::NHWC_IMAGE, {3, 0}, {3, 4}},
        {{1, 2, 3, 4, 5}, Arrangement::NHWC_IMAGE_DEGENERATE, {2, 3, 4, 5}, {2, 3, 4, 8}},
        {{5}, Arrangement::NHWC_IMAGE_DEGENERATE, {}, {}},
        {{2, 5, 7, 3}, Arrangement::BUFFER, {2, 5, 7, 3}, {2, 5, 7, 3}},
        {{2, 3, 9}, Arrangement::FEATURE, {9}, {12}},
        {{}, Arrangement::FEATURE, {}, {}},
        {{4, 5}, Arrangement::BTF_IMAGE, {4, 5}, {4, 1, 8}},
        {{3, 4, 8}, Arrangement::BTF_IMAGE, {3, 4, 8}, {3, 4, 8}},
        {{3, 4}, Arrangement{6}, {}, {}},
    };
    for (const auto& [full, arrangement, natural, padded] : cases) {
        SCOPED_TRACE(DlSystem::DimString(full));
        const TensorLayout layout(full, arrangement, CL_FLOAT);
        EXPECT_EQ(layout.naturalDims, natural);
        EXPECT_EQ(layout.paddedDims, padded);
    }
}

TEST(ImageLayout, FoldsChannelsUntilTheImageIsNarrowEnough)
{
    // Four channels make a group. Each fold halves the groups per row, rounding up, and doubles
    // the rows. For {2, 5000, 64}, 16 groups would be 80000 wide, so three folds leave 2 per row,
    // a width of 10000, 8 rows and a height of 2 * 8 = 16.
    const struct {
        Dims dims;
        Dims expected; // height, width, groups per row, rows, groups, groups in the last row
    } cases[] = {
        {{7, 7, 32}, {7, 56, 8, 1, 8, 8}},
        {{10, 4}, {1, 10, 1, 1, 1, 1}},
        {{2, 5000, 64}, {16, 10000, 2, 8, 16, 2}},
        {{1, 6000, 12}, {2, 12000, 2, 2, 3, 1}},
        {{1, 6000, 20}, {4, 12000, 2, 4, 5, 0}},         // the third row is short and the fourth empty
        {{1, 20000, 4}, {16384, 20000, 1, 16384, 1, 0}}, // no folding helps; creating the image fails
        {{65536}, {1, 16384, 16384, 1, 16384, 16384}},
        {{65552}, {2, 8194, 8194, 2, 16388, 8194}},
    };
    for (const auto& [dims, expected] : cases) {
        const GPUImageLayout layout = CalculateImageLayout(ImageLimits{16384, 16384}, dims);
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ((Dims{layout.height, layout.width, layout.packedChannelsWidth, layout.packedChannelsHeight,
                        layout.numPackedChannels, layout.packedChannelsWidthLastRow}),
                  expected)
            << DlSystem::DimString(dims);
    }
}

TEST(ImageLayout, RefusesWhatCannotBeAnImage)
{
    // Two-dimensional shapes are read as width and depth, so {0, 4} is refused for its width and
    // {2, 0} for its depth.
    const std::pair<Dims, const char*> cases[] = {
        {{1, 2, 3, 4}, "cannot accomodate more than 3 dimensions"},
        {{}, "only applicable for 1D tensors"},
        {{6}, "Size of tensor must be divisible by 4."},
        {{0}, "Size of tensor must be divisible by 4."},
        {{0, 2, 4}, "height must be greater than 0"},
        {{0, 4}, "width must be greater than 0"},
        {{2, 0}, "depth must be greater than 0"},
        {{3, 5, 6}, "depth of {3, 5, 6} is not divisible by 4."},
        {{9000, 1, 80000}, "for 20000 channels of 20000 packed channels per row exceeds maximum width of 16384"},
        {{1, 100000, 8}, "for 2 channels of 16384 packed channels per column exceeds maximum height of 8192"},
    };
    for (const auto& refusal : cases)
        EXPECT_RAISES(CalculateImageLayout(ImageLimits{16384, 8192}, refusal.first), 811, refusal.second);
}

} // namespace
} // namespace DnnRuntime
