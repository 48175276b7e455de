/*
 * Checks the size arithmetic on shapes and the helpers that line shapes up at their last
 * dimension.
 */
#include "core/Dims.h"
#include "support/Raises.h"

namespace DlSystem {
namespace {

TEST(Dims, Counts)
{
    EXPECT_EQ(DimSize({}), 0u);
    EXPECT_EQ(DimSize({2, 3, 4}), 24u);
    EXPECT_EQ(NativeSize({2, 3, 4}, 2), 12u);
    EXPECT_EQ(NativeSize({2, 3, 4}, 4), 1u);
    // In 32 bits the product 65536 * 65536 would wrap to 0.
    EXPECT_EQ(NativeSize({2, 65536, 65536}, 2), size_t{1} << 32);
    EXPECT_EQ(BatchSize({2, 3, 4}, 1), 6u);
    EXPECT_EQ(BatchSize({2, 3, 4}, 3), 1u);
    EXPECT_EQ(FindNumNativeDims({2, 3, 4}, 1), 1u);
    // The last dimension holds 4 elements, too few for 10; the last two hold 12.
    EXPECT_EQ(FindNumNativeDims({2, 3, 4}, 10), 2u);
    EXPECT_EQ(FindNumNativeDims({2, 3, 4}, 100), 3u);
}

TEST(Dims, AlignAtTheLastDimension)
{
    EXPECT_EQ(DimString(NativeDims({1, 2, 3}, 2)), "{2, 3}");
    EXPECT_EQ(NativeDims({1, 2, 3}, 5), (Dims{1, 2, 3}));
    EXPECT_EQ(CombineDims({2, 7, 7, 3}, {14, 14, 6}), (Dims{2, 14, 14, 6}));
    // A tail longer than the shape it replaces gives {0, 0}.
    EXPECT_EQ(CombineDims({1, 2}, {3, 4, 5}), (Dims{0, 0}));
    EXPECT_EQ(BroadcastShape({2, 1, 5}, {3, 1}), (Dims{2, 3, 5}));
    EXPECT_TRUE(AreBroadcastable({2, 1, 5}, {3, 1}));
    EXPECT_FALSE(AreBroadcastable({2, 3}, {5}));

    Dims dims{1, 2};
    // Reading before the first dimension returns the fallback 9, while assigning there raises.
    EXPECT_EQ(IndexBackward(dims, 2, 9), 9u);
    EXPECT_RAISES(AssignBackward(dims, 2, 9), ErrorCode::SizeMismatch, "before start of extent");
}

} // namespace
} // namespace DlSystem
