/*
 * Checks which shapes and parameters the validator accepts for layers that propose, pool, crop,
 * decode and filter regions or boxes. An ExpectRules call takes one consistent base record and
 * applies every row to a fresh copy of it, so rows do not build on each other and their order is
 * free. A row names the expected code and a piece of the message. The piece matters most with code
 * 1000, which is the runtime's refusal of the layer type but also the code of some layers' own
 * shape rules.
 */
#include "RuleTable.h"

#include <cmath>

namespace test {
namespace {

// The GPU runtime takes none of these types but RoiAlign, so a well-formed record gets as far as code 1000.
// clang-format off
TEST(DetectionRules, Proposals)
{
    // The depths hang together: in1 needs twice the depth of in0, here 2 * 2 = 4, so cutting in1
    // to 2 breaks only that rule. Height 6 and width 7 differ so that a message naming the wrong
    // one would not match. The NAN row guards the form of the check: every ordered comparison with
    // NaN is false, so a plain "less than zero" test would let it through.
    ExpectRules<Proposal>(WITH(in = {{1, 6, 7, 2}, {1, 6, 7, 4}, {1, 1, 1, 3}}, out = {{1, 1, 9, 5}},
                               l.scales = l.ratios = {1}, l.feature_stride = l.max_proposals = l.max_rois = 1), {
        {WITH(), 1000, "of type Proposal"},
        {WITH(in.pop_back()), 1003, ": expected three inputs, have 2"},
        {WITH(in[0][0] = 2), 1004, ": batch must be equal to 1"},
        {WITH(in[1][1] = 5), 1004, ": mismatch between in0's height (6) and in1's height (5)"},
        {WITH(in[1][2] = 5), 1004, ": mismatch between in0's width (7) and in1's width (5)"},
        {WITH(in[1][3] = 2), 1004, ": mismatch between [2 * ( in0's depth )] (4) and in1's depth (2)"},
        {WITH(in[2][3] = 4), 1003, ": expected dim of im_info equal to 1x3, have 1x4"},
        {WITH(out[0][2] = 0), 1003, ": expected output dim: 1xNx5, where N > 0. Get 1x0x5"},
        {WITH(out.resize(2)), 1002, ": expected one output buffers, have 2"},
        {WITH(l.feature_stride = -1), 1002, ": feat_stride must be greater than 0"},
        {WITH(l.scales = {}), 1002, ": the number of scales"},
        {WITH(l.ratios = {}), 1002, ": the number of ratios"},
        {WITH(l.anchor_base_size = -1), 1002, ": anchor_base_size must be non-negative"},
        {WITH(l.min_bbox_size = NAN), 1002, ": min_bbox_size must be non-negative"},
        {WITH(l.max_proposals = 0), 1002, ": the maximum number of proposals"},
        {WITH(l.max_rois = 0), 1002, ": the maximum number of ROIs"},
    });
    // Three anchors of 4 coordinates fix both input depths: 3 for the scores and 3 * 4 = 12 for
    // the bounding boxes. The anchors edit to {3, 3} keeps the count at 3, so both depths still
    // fit and only the coordinate rule can answer.
    ExpectRules<GenerateProposals>(WITH(in = {{1, 6, 7, 3}, {1, 6, 7, 12}}, out = {{1, 9, 5}, {1, 9}},
                                        l.anchors = Shaped({3, 4}), l.im_info = Shaped({1, 3})), {
        {WITH(), 1000, "of type Generate Proposals not"},
        {WITH(in.pop_back()), 1007, ": expected two inputs, got 1"},
        {WITH(in[0][0] = 2), 1002, "LayerL: Supports only batch dimension equal to 1"},
        {WITH(out.pop_back()), 1002, ": missing dimensions of output 1"},
        {WITH(l.anchors = nullptr), 1002, ": parameter anchors is null"},
        {WITH(in[0][3] = 4), 1002, "anchors (3), == feature map scores input depth (4)"},
        {WITH(in[1][3] = 3), 1002, "anchors (3)* 4 == feature map bounding box input depth (3)"},
        {WITH(l.anchors = Shaped({3, 3})), 1002, "to have 4 coordinates, got :3"},
        {WITH(l.im_info = Shaped({4})), 1002, ": Expected iminfo to have size 3, got :4"},
    });
}

TEST(DetectionRules, Regions)
{
    // The second output, {4}, is demanded only while implode_batch is on, which is why the row
    // that turns it off may also drop that output and still pass. Two inputs are accepted here
    // although the message for four of them speaks of three. The resize to 4 appends empty shapes,
    // so the count has to be checked before the shapes are read.
    ExpectRules<RoiAlign>(WITH(in = {{1, 8, 8, 4}, {1, 3, 4}}, out = {{3, 2, 2, 4}, {4}}, l.implode_batch = true,
                               l.implode_parms = {1, 1}), {
        {WITH(), kPasses}, // the runtime constraint, were it asked, would want three inputs
        {WITH(l.implode_batch = false, l.implode_parms = {}, out.pop_back()), kPasses},
        {WITH(in.resize(4)), 1002, ": expected three inputs, got 4"},
        {WITH(in[0][0] = 2), 1002, ": batch must equal 1"},
        {WITH(in[1] = {3, 4}), 1002, ": roi input has wrong number of dimensions (2), expected 3"},
        {WITH(l.implode_parms.tiled_h = 0), 1002, "tiled batch height must be at least 1"},
        {WITH(l.implode_parms.tiled_w = 0), 1002, "tiled batch width must be at least 1"},
        {WITH(out.pop_back()), 1002, "should have two outputs (have 1)"},
        {WITH(out[1] = {1, 4}), 1002, ": shape output has wrong number of dimensions"},
    });
    // Depth 4 must be the same in the input and the output. The spatial scale has an upper bound
    // too: 1 is accepted and 1.5 is refused, with a message that starts like the one for NaN.
    ExpectRules<ROIPooling>(WITH(in = {{8, 8, 4}, {1, 3, 5}}, out = {{2, 2, 4}}, l.size_w = l.size_h = 2, l.spatial_scale = 1), {
        {WITH(), 1000, "of type ROIPooling"},
        {WITH(in.pop_back()), 1003, ": expected two inputs, have 1"},
        {WITH(out[0][2] = 8), 1004, ": mismatch between input depth (4) and output depth (8)"},
        {WITH(in[1][2] = 4), 1003, "(batch_id, x1, y1, x2, y2), have 4"},
        {WITH(l.size_w = -1), 1002, ": pooled width must be greater than 0"},
        {WITH(l.size_h = 0), 1002, ": pooled height must be greater than 0"},
        {WITH(l.spatial_scale = NAN), 1002, ": spatial scale must be greater than 0.0"},
        {WITH(l.spatial_scale = 1.5F), 1002, ": spatial scale must be greater than 0.0"},
    });
    // The 3 boxes of in1 set the length of in2, so a box_ind of {2} no longer matches boxesDim[0]
    // = 3. Popping a dimension off in0 leaves {1, 8, 8}, which is refused for its rank.
    ExpectRules<CropAndResize>(WITH(in = {{1, 8, 8, 4}, {3, 4}, {3}}, out = {{3, 2, 2, 4}}), {
        {WITH(), 1000, "of type CropAndResize"},
        {WITH(in.pop_back()), 1004, "Layer L requires three input layers."},
        {WITH(in[0].pop_back()), 1004, " requires 4D input for first input."},
        {WITH(in[1][1] = 5), 1004, " requires boxes input to be dim[x,4]."},
        {WITH(in[2] = {2}), 1004, " requires box_ind input to be dim boxesDim[0]."},
    });
    // The parms are width then height, while the output has height before width: {3, 5} gives {2,
    // 5, 3, 4}. The two sizes differ on purpose for the last row, where the swapped {5, 3} would
    // need {2, 3, 5, 4} and so fails. Wrong input counts and ranks answer with 1000 here, and only
    // the text tells them from the runtime's refusal.
    ExpectRules<ExtractGlimpse>(WITH(in = {{2, 8, 8, 4}, {2, 2}}, out = {{2, 5, 3, 4}}, l.parms = {3, 5}), {
        {WITH(), 1000, "of type ExtractGlimpse"},
        {WITH(in.pop_back()), 1000, ": exactly two inputs required, have 1"},
        {WITH(in[0].pop_back()), 1000, "data input to layer must have rank of 4."},
        {WITH(in[1] = {2}), 1000, "offsets input to layer must have rank of 2."},
        {WITH(in[1][1] = 3), 1002, "offsets dimensions of [2, 3], expected dimensions is [2, 2]."},
        {WITH(l.parms = {0, 5}), 1002, ": glimpse width must be greater than zero."},
        {WITH(l.parms = {3, 0}), 1002, ": glimpse height must be greater than zero."},
        {WITH(l.parms = {5, 3}), 1004, ": invalid output dimensions for 4 dimensional input."},
    });
    // Almost every row answers 1000, so the text alone shows whether the record passed the layer's
    // own rules. "of type ImageProjectiveTransform" means it did, which makes a rank 1 transform
    // of {8} as acceptable as {2, 8} for a batch of 2. The other rows with 1000 were stopped
    // earlier by a count or shape rule.
    ExpectRules<ImageProjectiveTransform>(WITH(in = {{2, 8, 8, 4}, {2, 8}}, out = {in[0]}, l.interpolation_mode = 1), {
        {WITH(), 1000, "of type ImageProjectiveTransform"},
        {WITH(in[1] = {8}), 1000, "of type ImageProjectiveTransform"},
        {WITH(in.pop_back()), 1000, "Instead  received 1 inputs."},
        {WITH(in[0].push_back(1)), 1000, "either 4 or 3 or 2, instead received rank of 5"},
        {WITH(in[1].push_back(1)), 1000, "either 2 or 1, instead received rank of 3"},
        {WITH(in[1][0] = 1), 1000, "must have smallest dimension of 8."},
        {WITH(l.interpolation_mode = 2), 1004, ": unknown interpolation mode 2."},
    });
}

TEST(DetectionRules, Boxes)
{
    // The 9 rois need 9 rows of deltas, and the deltas per row must be a multiple of 4: 8 is, 6 is
    // not. An output of {9, 4} would meet that rule as well, but it is refused because the output
    // must repeat the shape of the deltas, {9, 8}.
    ExpectRules<BboxTransform>(WITH(in = {{9, 5}, {9, 8}}, out = {{9, 8}}, l.im_info = Shaped({1, 3}), l.weights.resize(4)), {
        {WITH(), 1000, "of type BboxTransform"},
        {WITH(in.pop_back()), 1007, ": expected two inputs, got 1"},
        {WITH(in[0] = {2, 9, 5}), 1002, ": Supports only batch dimension equal to 1"},
        {WITH(l.im_info = nullptr), 1002, ": parameter iminfo is null"},
        {WITH(in[0][1] = 6), 1002, ": Expected rois to have 4 or 5 coordinates, got 6"},
        {WITH(in[1][0] = 8), 1002, ": Expected number of Rois (9), == number of deltas (8)"},
        {WITH(in[1][1] = 6), 1002, "total number of deltas (6) not divisible by 4"},
        {WITH(out[0][1] = 4), 1004, "between input {9, 8} and output {9, 4}"},
        {WITH(l.im_info = Shaped({4})), 1002, ": Expected iminfo to have size 3, got 4"},
        {WITH(l.weights.pop_back()), 1002, ": Expected 4 weights got 3"},
    });
    // The box width is divided by 4 as an integer: 41 / 4 = 10 matches the 10 scores, so the base
    // is accepted though 41 is no multiple of 4, while 44 / 4 = 11 is refused. The optional parts
    // are tied together: a third input calls for a fourth output, and keeps calls for keeps_size.
    // Cutting to two inputs and three outputs at once therefore still satisfies the rules, whereas
    // cutting only the outputs does not.
    ExpectRules<BoxWithNMSLimit>(WITH(in = {{1, 10}, {1, 41}, {1}}, out = {{7}, {7, 4}, {7}, {1}, {7}, {10}}), {
        {WITH(), 1000, "of type BoxWithNMSLimit"},
        {WITH(in.resize(2), out.resize(3)), 1000, "of type BoxWithNMSLimit"},
        {WITH(in.resize(1)), 1007, ": expected at least two inputs, got 1"},
        {WITH(out.resize(2)), 1007, ": expected at least three outputs, got 2"},
        {WITH(in[2] = {2}), 1002, ": Supports only batch_splits batch size equal to 1"},
        {WITH(out.resize(3)), 1002, "it must also be present as an output"},
        {WITH(in[1][1] = 44), 1002, "have: 1,1 and score_dim[1] == box_dim[1]/4 but have: 10 and 11"},
        {WITH(out[1][1] = 5), 1002, "either 7 != 7 OR points: 5 != 4"},
        {WITH(out[2] = {6}), 1002, ": # Scores must == # classes but 7 != 6"},
        {WITH(out[3] = {2}), 1002, ": Supports only output batch_splits"},
        {WITH(out.resize(5)), 1002, ": keeps_size output must also be present when keeps provided"},
        {WITH(out[4] = {6}), 1002, ": # Keeps must == # scores, but 6 != 7"},
        {WITH(out[5] = {9}), 1002, ": # Keeps size must == # scores classes, but 9 != 10"},
    });
    // The sizes 2 (boxes), 7 (heatmap side), 5 (keypoints) and 4 all differ, so a rule that
    // compared the wrong dimensions would refuse the base. {2, 1, 1, 5} is square and gets past
    // the rectangular check, which leaves the minimum size to refuse it.
    ExpectRules<HeatmapMaxKeypoint>(WITH(in = {{2, 7, 7, 5}, {2, 4}}, out = {{2, 5, 4}}), {
        {WITH(), 1000, "of type HeatmapMaxKeypoint"},
        {WITH(in.pop_back()), 1002, ": expected exactly two inputs got 1"},
        {WITH(in[0][2] = 9), 1002, ": rectangular input heatmaps not supported"},
        {WITH(in[0] = {2, 1, 1, 5}), 1002, ": heatmap size must be greater than 1"},
        {WITH(in[1][1] = 5), 1002, "second dimension of 4, got 5"},
        {WITH(out[0][2] = 3), 1002, "third dimension of 4, got 3"},
        {WITH(in[0][0] = 3), 1002, "input heatmaps as boxes, got 3 vs 2"},
        {WITH(out[0][0] = 3), 1002, "outputs as boxes, got 3 vs 2"},
        {WITH(out[0][1] = 6), 1002, "as in input heatmaps, got 6 vs 5"},
    });
    // A third input is refused, so the count must be exactly two, unlike in MultiClassNms below.
    ExpectRules<BoxDecoder>(WITH(in = {{1, 9, 4}, {1, 9, 4}}, out = {in[0]}), {
        {WITH(), 1000, "of type BoxDecoder"},
        {WITH(in.resize(3)), 1004, "Layer L requires two input layers."},
        {WITH(in[1].pop_back()), 1004, "Layer L requires 3D inputs."},
    });
    // The base carries a third input and is still well-formed, although the message for a single
    // input asks for two. The rank rule covers the scores as well as the boxes: {1, 9} is refused.
    ExpectRules<MultiClassNms>(WITH(in = {{1, 9, 4}, {1, 9, 3}, {1}}, out = {in[0]}), {
        {WITH(), 1000, "of type MultiClassNms"},
        {WITH(in.resize(1)), 1004, "Layer L requires two input layers."},
        {WITH(in[1].pop_back()), 1004, "Layer L requires 3D inputs for boxes and scores."},
    });
    // Everything follows from in0: 16 / 4 = 4 priors, and 4 priors * 3 classes = 12 confidences.
    // The prior data holds 16 coordinates plus 16 variances, hence 32. With
    // variance_encoded_in_target the variances drop out and 16 is enough, so the same length of 16
    // passes with the flag and fails without it.
    ExpectRules<SsdDetectionOutput>(WITH(in = {{1, 16}, {1, 12}}, out = {{1, 7}}, l.num_classes = 3, l.prior_data.resize(32)), {
        {WITH(), 1000, "of type SsdDetectionOutput"},
        {WITH(l.prior_data.resize(16), l.variance_encoded_in_target = true), 1000, "of type SsdDetectionOutput"},
        {WITH(in.pop_back()), 1004, " requires two input layers (in addition"},
        {WITH(in[1] = {}), 1002, "(0), expected minimum 1"},
        {WITH(l.num_classes = 2), 602, " has 4 priors, 2 classes, and 12 confidences but 4 * 2 = 8 not 12"},
        {WITH(l.prior_data.resize(8), l.variance_encoded_in_target = true), 602, "calculated priors: 16 vs 8."},
        {WITH(l.prior_data.resize(16)), 602, "calculated priors & variances: 16 vs 16."},
    });
}
// clang-format on

} // namespace
} // namespace test
