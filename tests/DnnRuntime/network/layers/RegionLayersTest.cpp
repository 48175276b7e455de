/*
 * Compares region-of-interest alignment and heatmap keypoints with their references, using boxes
 * chosen for their awkwardness: empty, reversed, huge, partly or wholly outside, or holding NaN.
 * The feature maps are stored with dirty padding, and the boxes enter as a second input that is
 * matched to the maps by index or by batch position. The refusals build networks with a wrong
 * number of inputs, too few indices, or maps that are not square.
 */
#include "support/LayerFixture.h"
#include "support/reference/Regions.h"

#include <cmath>

namespace test {
namespace {

using DlSystem::RoiAlignParms;

// The output has one batch element per index, not per box, so its dimensions are well formed even
// when the two counts disagree, as one of the refusals needs.
void AddRoiAlign(Network& net, const Tensor& map, const Tensor& boxes, const Tensor& indices,
                 const RoiAlignParms& parms)
{
    net.Input("map", map, Stored::DirtyImage);
    net.Input("boxes", boxes);
    net.IntInput("indices", indices);
    net.Add<RoiAlign>("y", {indices.values.size(), parms.pooled_h, parms.pooled_w, map.Channels()},
                      {"map", "boxes", "indices"}, parms);
}

TEST(RoiAlignLayer, MatchesTheReferenceOnAnyBoxes)
{
    const Tensor map = Random({2, 7, 9, 5});
    // A box is left, top, right, bottom in units finer than the map's cells: the first one's 18 is
    // twice the 9 columns, and its 28 four times the 7 rows. The line with NaN holds two boxes, of
    // which only the second is reversed.
    const std::vector<double> boxes = {
        0,      0,      18,    28,                  // the whole map
        3,      5,      11.5,  20,                  // inside
        4,      8,      4,     8,                   // empty
        -6,     -10,    9,     12,                  // partly outside
        40,     60,     50,    90,                  // wholly outside
        -30000, -30000, 30000, 30000,               // huge
        NAN,    4,      10,    NAN,   12, 20, 2, 4, // reversed
        0,      0,      8,     8,                   // these two of no batch element
        0,      0,      8,     8,
    };
    // The map has batch elements 0 and 1, so the last two indices, 2 and -1, fall off either end.
    const Tensor indices({10}, {0, 1, 1, 0, 1, 0, 1, 0, 2, -1});
    // The same forty coordinates are passed in three shapes, which must be read alike.
    const std::pair<Dims, RoiAlignParms> cases[] = {
        {{10, 4}, {2, 4, 2, 3, 2, 4}},
        {{10, 1, 4}, {2, 4, 3, 2, 0, 0}},
        {{1, 10, 4}, {2, 4, 1, 1, 0, 1}},
    };
    for (const auto& [boxDims, parms] : cases) {
        for (const Mode mode : kAllModes) {
            Network net(mode);
            AddRoiAlign(net, map, {boxDims, boxes}, indices, parms);
            EXPECT_TRUE(net.Gives("y", reference::RoiAlign(map, {boxDims, boxes}, indices, parms)));
        }
    }
}

TEST(RoiAlignLayer, Refusals)
{
    Network twoInputs;
    twoInputs.Input("map", Tensor({1, 4, 4, 4}));
    twoInputs.Add<RoiAlign>("y", {1, 2, 2, 4}, {"map", "map"});
    EXPECT_RAISES(twoInputs.Build("y"), 802, "3 inputs");

    Network tooFewIndices;
    AddRoiAlign(tooFewIndices, Tensor({1, 4, 4, 4}), Tensor({3, 4}), Tensor({2}), {1, 1, 2, 2});
    EXPECT_RAISES(tooFewIndices.Build("y"), 802, "input 2 must hold {3}");
}

TEST(HeatmapMaxKeypointLayer, MatchesTheReference)
{
    // Inside, partly below zero, unknown, and narrower than a unit, which counts as one.
    const Tensor boxes({4, 4}, {5, 2, 10, 20, -8, -4, 0.5, 3, NAN, 0, 6, 6, 3, 4, 3.25, 4});
    // The smallest maps have every maximum on the border, and a flat one has no peak to refine.
    for (const Tensor& heatmaps : {Random({4, 7, 7, 5}, 1, -4, 4), Random({4, 2, 2, 1}), Tensor({4, 3, 3, 2})}) {
        for (const Mode mode : kAllModes) {
            // Both settings run on the same boxes, one box for each of the four batch elements.
            // The last box is 0.25 wide and 0 high, so both of its sides count as one.
            for (const bool softmax : {false, true}) {
                Network net(mode);
                net.Input("heatmaps", heatmaps, Stored::DirtyImage);
                net.Input("boxes", boxes, Stored::Buffer);
                net.Add<HeatmapMaxKeypoint>("y", HeatmapMaxKeypoint::CalcOutputDim(heatmaps.dims),
                                            {"heatmaps", "boxes"})
                    .output_softmax = softmax;
                EXPECT_TRUE(net.Gives("y", reference::MaxKeypoints(heatmaps, boxes, softmax)));
            }
        }
    }

    Network net;
    net.Input("heatmaps", Tensor({3, 2, 3, 1}));
    // The maps stand in for the boxes as well; the expected text makes sure that it is their 2 by
    // 3 shape that is refused.
    net.Add<HeatmapMaxKeypoint>("y", {3, 1, 4}, {"heatmaps", "heatmaps"});
    EXPECT_RAISES(net.Build("y"), 802, "not squares");
}

} // namespace
} // namespace test
