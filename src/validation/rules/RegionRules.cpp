// The rules of the layers that propose regions of a feature map, or read from them.
#include "core/network/DetectionLayers.h"
#include "validation/Checks.h"
#include "validation/ModelValidator.h"

namespace DnnValidation {
namespace {

using DlSystem::NativeDims;

// Whether a feature map of rank 3 or more is one image: {height, width, depth}, or that behind a batch of 1.
bool IsSingleImage(const Dims& features)
{
    // Rank 3 is tested first because features[0] is then the height and says nothing about a
    // batch. Thus {38, 50, 512} and {1, 38, 50, 512} are single images, and {2, 38, 50, 512} is
    // not. Callers must have checked the rank, or features[0] might not exist.
    return features.size() == 3 || features[0] == 1;
}

// The rank check must come first, as IsSingleImage relies on it. Proposal and ROIPooling share
// this check and its error code, while GenerateProposals and RoiAlign report a larger batch in
// their own way.
void CheckFeatureMap(const Descriptor& layer, const Dims& features)
{
    CheckMinimumRank(layer, "input0", features, 3);
    if (!IsSingleImage(features))
        Refuse(kMismatch, layer, ": batch must be equal to 1");
}

void CheckOneOutput(const Descriptor& layer)
{
    if (layer.GetOutputCount() != 1)
        Refuse(kInvalid, layer, ": expected one output buffers, have ", layer.GetOutputCount());
}

// Counts are stored unsigned but serialized signed, so a negative one arrives as a huge one.
int32_t Signed(uint32_t count)
{
    // A stored 4294967295 reads as -1 again and fails a test such as < 1, which it would pass as
    // an unsigned number. Counts up to 2147483647 are unchanged.
    return static_cast<int32_t>(count);
}

// These checks need only the layer's own parameters, not its buffers. Scales and ratios must not
// be empty, but their values are not examined.
void CheckProposalParameters(const Layers::Proposal& layer)
{
    if (Signed(layer.feature_stride) < 1)
        Refuse(kInvalid, layer, ": feat_stride must be greater than 0");
    if (layer.scales.empty())
        Refuse(kInvalid, layer, ": the number of scales must be greater than 0");
    if (layer.ratios.empty())
        Refuse(kInvalid, layer, ": the number of ratios must be greater than 0");
    // Zero is accepted here, unlike for the stride and the two maximums, which must be at least 1.
    if (Signed(layer.anchor_base_size) < 0)
        Refuse(kInvalid, layer, ": anchor_base_size must be non-negative");
    // Any ordered comparison with NaN is false, so the test is written as a negation. A plain < 0
    // would let NaN through.
    if (!(layer.min_bbox_size >= 0.0F)) // or NaN
        Refuse(kInvalid, layer, ": min_bbox_size must be non-negative");
    if (Signed(layer.max_proposals) < 1)
        Refuse(kInvalid, layer, ": the maximum number of proposals must be greater than 0");
    if (Signed(layer.max_rois) < 1)
        Refuse(kInvalid, layer, ": the maximum number of ROIs must be greater than 0");
}

} // namespace

// Inputs are scores, box deltas and image information, in that order. The rank of the scores is
// required of the other inputs and the output, so the layer has or lacks a batch axis as a whole.
// Shapes are compared before the parameters are checked.
void ModelValidator::CheckRules(const Layers::Proposal& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 3)
        Refuse(kMissing, layer, ": expected three inputs, have ", inputs.size());
    CheckFeatureMap(layer, inputs[0]->dims);
    const size_t rank = inputs[0]->dims.size();
    CheckRank(layer, "input1", inputs[1]->dims, rank);
    CheckRank(layer, "input2", inputs[2]->dims, rank);
    CheckRank(layer, "output", OutputDims(layer), rank);

    const std::string& scoresName = inputs[0]->name;
    const std::string& deltasName = inputs[1]->name;
    // At rank 3 the axes are height, width and depth, so the comparisons below need no separate
    // case for a leading batch.
    const Dims scores = NativeDims(inputs[0]->dims, 3);
    const Dims deltas = NativeDims(inputs[1]->dims, 3);
    // Scores and deltas describe the same grid of positions, so their first two axes must agree.
    // Only the depth may differ.
    for (const size_t axis : {0, 1}) {
        const char* side = axis == 0 ? "'s height (" : "'s width (";
        if (scores[axis] != deltas[axis])
            Refuse(kMismatch, layer, ": mismatch between ", scoresName, side, scores[axis], ") and ", deltasName, side,
                   deltas[axis], ")");
    }
    // A score depth of 18, for example, calls for a delta depth of 36.
    if (deltas[2] != 2 * scores[2])
        Refuse(kMismatch, layer, ": mismatch between [2 * ( ", scoresName, "'s depth )] (", 2 * scores[2], ") and ",
               deltasName, "'s depth (", deltas[2], ")");

    const Dims imageInfo = NativeDims(inputs[2]->dims, 3);
    if (imageInfo[2] != 3)
        Refuse(kMissing, layer, ": expected dim of im_info equal to 1x3, have ", imageInfo[1], "x", imageInfo[2]);
    // The output is viewed at rank 3 as well, so a layer without a batch axis is held to the same
    // 1xNx5. N has to be positive but is not compared with max_proposals or max_rois.
    const Dims rois = NativeDims(OutputDims(layer), 3);
    if (rois[0] != 1 || rois[1] == 0 || rois[2] != 5)
        Refuse(kMissing, layer, ": expected output dim: 1xNx5, where N > 0. Get ", rois[0], "x", rois[1], "x", rois[2]);
    CheckOneOutput(layer);
    CheckProposalParameters(layer);
}

// Inputs are scores and box deltas; the anchors and the image information are constants of the
// layer. Unlike in Proposal, the scores have one channel per anchor, so the deltas are four times
// as deep, not twice.
void ModelValidator::CheckRules(const Layers::GenerateProposals& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kMissingBuffer, layer, ": expected two inputs, got ", inputs.size());
    const Dims& scores = inputs[0]->dims;
    const Dims& deltas = inputs[1]->dims;
    CheckMinimumRank(layer, "scores input", scores, 3);
    if (!IsSingleImage(scores))
        DlSystem::Raise(kInvalid, "Layer", layer.GetName(), ": Supports only batch dimension equal to 1");
    CheckRank(layer, "bounding box input", deltas, scores.size());
    // The rois drop one axis of the scores' rank and the probabilities drop two. Scores of rank 4
    // need outputs of rank 3 and 2, and scores of rank 3 need 2 and 1.
    CheckRank(layer, "rois output", OutputDims(layer, 0), scores.size() - 1);
    CheckRank(layer, "probs output", OutputDims(layer, 1), scores.size() - 2);

    // Both constants are fetched before any depth is compared, so an absent one is reported first.
    // The size of iminfo is judged only at the end.
    const size_t imageInfoSize = ElementCount(RequireSpan(layer, "iminfo", layer.im_info));
    const size_t anchors = RequireSpan(layer, "anchors", layer.anchors).extent(0);
    if (scores.back() != anchors)
        Refuse(kInvalid, layer, ": Expected number of anchors (", anchors, "), == feature map scores input depth (",
               scores.back(), ")");
    // Each anchor has four box values at each position. With 3 anchors the scores are 3 deep and
    // the deltas 12.
    if (deltas.back() != 4 * anchors)
        Refuse(kInvalid, layer, ": Expected number of anchors (", anchors,
               ")* 4 == feature map bounding box input depth (", deltas.back(), ")");
    // Dereferencing anchors relies on the RequireSpan call above having accepted it.
    if (layer.anchors->extent(1) != 4)
        Refuse(kInvalid, layer, ": Expected anchors to have 4 coordinates, got :", layer.anchors->extent(1));
    if (imageInfoSize != 3)
        Refuse(kInvalid, layer, ": Expected iminfo to have size 3, got :", imageInfoSize);
}

// The third input is optional and its shape is not examined. The rois have one rank less than the
// feature map, and the output has the same rank, so {38, 50, 256} goes with rois of rank 2 and an
// output of rank 3.
void ModelValidator::CheckRules(const Layers::RoiAlign& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2 && inputs.size() != 3)
        Refuse(kInvalid, layer, ": expected three inputs, got ", inputs.size());
    const Dims& features = inputs[0]->dims;
    CheckMinimumRank(layer, "feature input", features, 3);
    if (!IsSingleImage(features))
        Refuse(kInvalid, layer, ": batch must equal 1");
    CheckRank(layer, "roi input", inputs[1]->dims, features.size() - 1);
    CheckRank(layer, "output", OutputDims(layer), features.size());

    // What follows applies only when the batch is imploded. Without that, the tile sizes may be 0
    // and the number of outputs is not examined.
    if (!layer.implode_batch)
        return;
    if (layer.implode_parms.tiled_h == 0)
        Refuse(kInvalid, layer, ": when imploding batches, tiled batch height must be at least 1");
    if (layer.implode_parms.tiled_w == 0)
        Refuse(kInvalid, layer, ": when imploding batches, tiled batch width must be at least 1");
    // The count has to be settled before output 1, the shape, is read below.
    if (layer.GetOutputCount() != 2)
        Refuse(kInvalid, layer, ": when imploding batches, should have two outputs (have ", layer.GetOutputCount(),
               ")");
    CheckRank(layer, "shape output", OutputDims(layer, 1), 1);
}

// Inputs are the feature map and the rois, which must share its rank. The output keeps that rank
// and the depth, but its height and width are not compared with size_h and size_w.
void ModelValidator::CheckRules(const Layers::ROIPooling& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kMissing, layer, ": expected two inputs, have ", inputs.size());
    const Dims& features = inputs[0]->dims;
    const Dims& rois = inputs[1]->dims;
    CheckFeatureMap(layer, features);
    CheckRank(layer, "input1", rois, features.size());
    CheckRank(layer, "output", OutputDims(layer), features.size());
    CheckDepthKept(layer, features, OutputDims(layer));
    // The rank check above makes back() valid, since the feature map has at least three
    // dimensions.
    if (rois.back() != 5)
        Refuse(kMissing, layer, ": expected channel of rois equal to 5: (batch_id, x1, y1, x2, y2), have ",
               rois.back());
    CheckOneOutput(layer);

    if (Signed(layer.size_w) < 1)
        Refuse(kInvalid, layer, ": pooled width must be greater than 0");
    if (Signed(layer.size_h) < 1)
        Refuse(kInvalid, layer, ": pooled height must be greater than 0");
    // The accepted range leaves out 0 and includes 1, so 0.0625 and 1.0 pass. Negating the whole
    // condition is what makes NaN fail.
    if (!(layer.spatial_scale > 0.0F && layer.spatial_scale <= 1.0F)) // or NaN
        Refuse(kInvalid, layer, ": spatial scale must be greater than 0.0 and less than or equal to 1.0");
}

// Inputs are the images, the boxes and an index for each box. The output's shape and the crop size
// are not examined.
void ModelValidator::CheckRules(const Layers::CropAndResize& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 3)
        Refuse(kMismatch, layer, " requires three input layers.");
    if (inputs[0]->dims.size() != 4)
        Refuse(kMismatch, layer, " requires 4D input for first input.");
    const Dims& boxes = inputs[1]->dims;
    // The rank is tested first, so boxes[1] is read only when it exists.
    if (boxes.size() != 2 || boxes[1] != 4)
        Refuse(kMismatch, layer, " requires boxes input to be dim[x,4].");
    // The indices form a plain list with one entry per box, so boxes of {10, 4} need a shape of
    // exactly {10}. A shape of {10, 1} is refused.
    if (inputs[2]->dims != Dims{boxes[0]})
        Refuse(kMismatch, layer, " requires box_ind input to be dim boxesDim[0].");
}

// The data has rank 4 and the offsets give one pair for each entry of its first axis. The ranks
// are checked before the pairs, so that the message can index both offset dimensions.
void ModelValidator::CheckRules(const Layers::ExtractGlimpse& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kUnsupportedLayer, layer, ": exactly two inputs required, have ", inputs.size());
    const Dims& data = inputs[0]->dims;
    const Dims& offsets = inputs[1]->dims;
    if (data.size() != 4)
        Refuse(kUnsupportedLayer, layer, ": invalid layer, data input to layer must have rank of 4.");
    if (offsets.size() != 2)
        Refuse(kUnsupportedLayer, layer, ": invalid layer, offsets input to layer must have rank of 2.");
    // Data with 8 images needs offsets of {8, 2}.
    if (offsets != Dims{data[0], 2})
        Refuse(kInvalid, layer, ": received offsets dimensions of [", offsets[0], ", ", offsets[1],
               "], expected dimensions is [", data[0], ", 2].");

    // Both sizes are checked before CalcOutputDim uses them, so a zero size is reported as such
    // and not as a wrong output shape.
    if (layer.parms.glimpse_width == 0)
        Refuse(kInvalid, layer, ": glimpse width must be greater than zero.");
    if (layer.parms.glimpse_height == 0)
        Refuse(kInvalid, layer, ": glimpse height must be greater than zero.");
    if (OutputDims(layer) != layer.parms.CalcOutputDim(data))
        Refuse(kMismatch, layer, ": invalid output dimensions for ", data.size(), " dimensional input.");
}

// Inputs are the images and their transforms of 8 values each. For 4 images the transforms may be
// {8} or {4, 8}. The output's shape is not examined.
void ModelValidator::CheckRules(const Layers::ImageProjectiveTransform& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kUnsupportedLayer, layer, ": invalid layer, must have two inputs. Instead  received ", inputs.size(),
               " inputs.");
    const Dims& images = inputs[0]->dims;
    const Dims& transforms = inputs[1]->dims;
    // This also ensures that images[0] exists when the transforms are compared with it.
    if (images.size() < 2 || images.size() > 4)
        Refuse(kUnsupportedLayer, layer, ": invalid layer, first input to layer must have ",
               "rank of either 4 or 3 or 2, instead received rank of ", images.size());
    // The rank is tested apart from the exact shape, so that a wrong rank gets a message of its
    // own.
    if (transforms.size() != 1 && transforms.size() != 2)
        Refuse(kUnsupportedLayer, layer, ": invalid layer, second input to layer must have ",
               "rank of either 2 or 1, instead received rank of ", transforms.size());
    // One transform for all images, or one for each.
    if (transforms != Dims{8} && transforms != Dims{images[0], 8})
        Refuse(kUnsupportedLayer, layer, ": invalid layer, second input to layer must have smallest dimension of 8.");
    if (layer.interpolation_mode > 1)
        Refuse(kMismatch, layer, ": unknown interpolation mode ", layer.interpolation_mode, ".");
}

} // namespace DnnValidation
