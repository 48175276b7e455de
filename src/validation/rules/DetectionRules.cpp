// The rules of the layers that decode and select detected boxes and keypoints.
#include "core/network/DetectionLayers.h"
#include "validation/Checks.h"
#include "validation/ModelValidator.h"

namespace DnnValidation {
namespace {

// The rank check has to come before the read, because an empty shape has no dims[0]. The text in
// what names the buffer if the check fails.
size_t FirstDim(const Descriptor& layer, const std::string& what, const Dims& dims)
{
    CheckMinimumRank(layer, what, dims, 1);
    return dims[0];
}

// The outputs are scores, boxes and classes; optionally batch splits; optionally, as a pair, keeps and their sizes.
void CheckSelectionOutputs(const Layers::BoxWithNMSLimit& layer, size_t classCount)
{
    // Outputs 0 to 2 are read without a count check, so the caller must already have established
    // that there are at least three.
    const Dims& scores = OutputDims(layer, 0);
    const Dims& boxes = OutputDims(layer, 1);
    const Dims& classes = OutputDims(layer, 2);
    CheckRank(layer, "scores output", scores, 1);
    CheckRank(layer, "box output", boxes, 2);
    // Both ranks are settled by now, which lets the message index scores[0] and boxes[1]. With 100
    // scores, the boxes must be {100, 4}.
    if (boxes != Dims{scores[0], 4})
        Refuse(kInvalid, layer, ": # Scores must == # boxes and each box must have 4 points, but either ", scores[0],
               " != ", boxes[0], " OR points: ", boxes[1], " != 4");
    CheckRank(layer, "classes output", classes, 1);
    // Both shapes have rank 1 here, so comparing them whole compares the two counts.
    if (classes != scores)
        Refuse(kInvalid, layer, ": # Scores must == # classes but ", scores[0], " != ", classes[0]);

    // Outputs are told apart by position alone, so each optional one can be present only if those
    // before it are. Three outputs end here and four end after the batch splits.
    if (layer.GetOutputCount() < 4)
        return;
    if (FirstDim(layer, "batch_splits output", OutputDims(layer, 3)) != 1)
        Refuse(kInvalid, layer, ": Supports only output batch_splits batch size equal to 1");

    if (layer.GetOutputCount() < 5)
        return;
    // At least five outputs remain at this point. Five would be keeps without their sizes and
    // seven or more have no meaning here, so six is the one count that goes on.
    if (layer.GetOutputCount() != 6)
        Refuse(kInvalid, layer, ": keeps_size output must also be present when keeps provided");
    const Dims& keeps = OutputDims(layer, 4);
    const Dims& keepsSize = OutputDims(layer, 5);
    CheckRank(layer, "keeps output", keeps, 1);
    CheckRank(layer, "keepsSize output", keepsSize, 1);
    if (keeps != scores)
        Refuse(kInvalid, layer, ": # Keeps must == # scores, but ", keeps[0], " != ", scores[0]);
    // There is one size per class, not per kept box. The class count comes from the scores input,
    // since none of the outputs has a class axis to take it from.
    if (keepsSize[0] != classCount)
        Refuse(kInvalid, layer, ": # Keeps size must == # scores classes, but ", keepsSize[0], " != ", classCount);
}

} // namespace

// The inputs are the rois and then the deltas. The rank of the rois sets the rank of the deltas
// and the output, so a layer uses one layout throughout, with or without leading batch axes.
void ModelValidator::CheckRules(const Layers::BboxTransform& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kMissingBuffer, layer, ": expected two inputs, got ", inputs.size());
    CheckMinimumRank(layer, "rois input", inputs[0]->dims, 2);
    const size_t rank = inputs[0]->dims.size();
    // Rank 2 has no batch axis, so its first dimension is the number of rois and may be anything.
    // In a higher rank the first dimension is the batch and must be 1.
    if (rank != 2 && inputs[0]->dims[0] != 1)
        Refuse(kInvalid, layer, ": Supports only batch dimension equal to 1");
    CheckRank(layer, "deltas input", inputs[1]->dims, rank);
    CheckRank(layer, "box output", OutputDims(layer), rank);
    // The size is taken here but compared near the end, so a mismatch between the shapes is
    // reported before a wrong iminfo size.
    const size_t imageInfoSize = ElementCount(RequireSpan(layer, "iminfo", layer.im_info));

    // From here on both shapes are handled at rank 2, with the boxes on axis 0 and their values on
    // axis 1, whichever layout the layer used.
    const Dims rois = DlSystem::NativeDims(inputs[0]->dims, 2);
    const Dims deltas = DlSystem::NativeDims(inputs[1]->dims, 2);
    if (rois[1] != 4 && rois[1] != 5)
        Refuse(kInvalid, layer, ": Expected rois to have 4 or 5 coordinates, got ", rois[1]);
    if (deltas[0] != rois[0])
        Refuse(kInvalid, layer, ": Expected number of Rois (", rois[0], "), == number of deltas (", deltas[0], ")");
    // A row may hold several sets of four deltas for the same roi. A width of 84, for example, is
    // 21 sets.
    if (deltas[1] % 4 != 0)
        Refuse(kInvalid, layer, ": Expected 4 deltas per box but total number of deltas (", deltas[1],
               ") not divisible by 4");
    // Each set of four deltas yields a box of four coordinates, so the output has the shape of the
    // deltas, not that of the rois.
    CheckLayerDimsEqual(layer, deltas, DlSystem::NativeDims(OutputDims(layer), 2));

    if (imageInfoSize != 3)
        Refuse(kInvalid, layer, ": Expected iminfo to have size 3, got ", imageInfoSize);
    if (layer.weights.size() != 4)
        Refuse(kInvalid, layer, ": Expected 4 weights got ", layer.weights.size());
}

// Inputs are scores, boxes and optionally batch splits. The counts of inputs and outputs are
// checked first, because the code below and CheckSelectionOutputs index them directly.
void ModelValidator::CheckRules(const Layers::BoxWithNMSLimit& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() < 2)
        Refuse(kMissingBuffer, layer, ": expected at least two inputs, got ", inputs.size());
    if (layer.GetOutputCount() < 3)
        Refuse(kMissingBuffer, layer, ": expected at least three outputs, got ", layer.GetOutputCount());
    const Dims& scores = inputs[0]->dims;
    const Dims& boxes = inputs[1]->dims;
    CheckRank(layer, "scores input", scores, 2);
    CheckRank(layer, "boxes input", boxes, 2);

    if (inputs.size() >= 3) {
        if (FirstDim(layer, "batch_splits input", inputs[2]->dims) != 1)
            Refuse(kInvalid, layer, ": Supports only batch_splits batch size equal to 1");
        // Batch splits given as input must also come out as output 3. The reverse is not demanded:
        // a layer with two inputs may still have that output.
        if (layer.GetOutputCount() < 4)
            Refuse(kInvalid, layer, ": When batch_splits is present as input, it must also be present as an output");
    }
    // Scores hold one column per class and boxes hold four, so boxes of {1000, 324} go with scores
    // of {1000, 81}.
    if (scores != Dims{boxes[0], boxes[1] / 4})
        Refuse(kInvalid, layer, ": Expected score and box inputs should have same dim[0] and have: ", scores[0], ",",
               boxes[0], " and score_dim[1] == box_dim[1]/4 but have: ", scores[1], " and ", boxes[1] / 4);
    // The number of selected boxes is checked only for agreement among the outputs and is not
    // compared with the number of input boxes. What the outputs need from the inputs is the class
    // count.
    CheckSelectionOutputs(layer, scores[1]);
}

// Heatmaps are {boxes, size, size, keypoints}, boxes are {boxes, 4} and the output is {boxes,
// keypoints, 4}. Heatmaps of {10, 56, 56, 17} with boxes of {10, 4} thus need an output of {10,
// 17, 4}. Ranks are checked before the dimensions are compared with each other.
void ModelValidator::CheckRules(const Layers::HeatmapMaxKeypoint& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kInvalid, layer, ": expected exactly two inputs got ", inputs.size());

    const Dims& heatmaps = inputs[0]->dims;
    CheckRank(layer, "input heatmaps", heatmaps, 4);
    if (heatmaps[1] != heatmaps[2])
        Refuse(kInvalid, layer, ": rectangular input heatmaps not supported");
    // Testing one side is enough, since the heatmaps are known to be square by now.
    if (heatmaps[1] < 2)
        Refuse(kInvalid, layer, ": heatmap size must be greater than 1");

    const Dims& boxes = inputs[1]->dims;
    CheckRank(layer, "input boxes", boxes, 2);
    if (boxes[1] != 4)
        Refuse(kInvalid, layer, ": input boxes must have second dimension of 4, got ", boxes[1]);

    const Dims& output = OutputDims(layer);
    CheckRank(layer, "output", output, 3);
    if (output[2] != 4)
        Refuse(kInvalid, layer, ": output must have third dimension of 4, got ", output[2]);

    if (heatmaps[0] != boxes[0])
        Refuse(kInvalid, layer, ": expected same number of input heatmaps as boxes, got ", heatmaps[0], " vs ",
               boxes[0]);
    if (output[0] != boxes[0])
        Refuse(kInvalid, layer, ": expected same number of outputs as boxes, got ", output[0], " vs ", boxes[0]);
    // Keypoints are the last axis of the heatmaps but the middle axis of the output, hence the
    // different indices.
    if (output[1] != heatmaps[3])
        Refuse(kInvalid, layer, ": expected same number of keypoints in output as in input heatmaps, got ", output[1],
               " vs ", heatmaps[3]);
}

// Only the number and the rank of the inputs are constrained. The count is tested first because
// the rank test reads both inputs.
void ModelValidator::CheckRules(const Layers::BoxDecoder& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kMismatch, layer, " requires two input layers.");
    if (inputs[0]->dims.size() != 3 || inputs[1]->dims.size() != 3)
        Refuse(kMismatch, layer, " requires 3D inputs.");
}

// Two inputs are the minimum here, not the exact number. Further ones are accepted and their
// shapes are not examined.
void ModelValidator::CheckRules(const Layers::MultiClassNms& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() < 2)
        Refuse(kMismatch, layer, " requires two input layers.");
    if (inputs[0]->dims.size() != 3 || inputs[1]->dims.size() != 3)
        Refuse(kMismatch, layer, " requires 3D inputs for boxes and scores.");
}

void ModelValidator::CheckRules(const Layers::SsdDetectionOutput& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() != 2)
        Refuse(kMismatch, layer, " requires two input layers (in addition to precalculated prior boxes).");
    // Both shapes are read through back() below, which needs at least one dimension. Leading
    // dimensions are left free.
    CheckMinimumRank(layer, "locations input", inputs[0]->dims, 1);
    CheckMinimumRank(layer, "confidences input", inputs[1]->dims, 1);

    const size_t locations = inputs[0]->dims.back();
    const size_t confidences = inputs[1]->dims.back();
    // Each prior has four location values, and each has one confidence for every class. With 400
    // locations and 21 classes there are 100 priors, which need 2100 confidences.
    const size_t priors = locations / 4;
    // The cast holds the count to 32 bits before it is widened, so a count of -1 would become
    // 4294967295 and not a wrapped 64-bit value.
    const size_t classes = static_cast<uint32_t>(layer.num_classes);
    if (confidences != priors * classes)
        Refuse(ErrorCode::CpuLayerParamInvalid, layer, " has ", priors, " priors, ", classes, " classes, and ",
               confidences, " confidences but ", priors, " * ", classes, " = ", priors * classes, " not ", confidences);

    // The priors are followed by as many variances, which are optional when the target encodes them.
    const size_t values = layer.prior_data.size();
    const bool encoded = layer.variance_encoded_in_target;
    // With 400 locations, 800 values are accepted in either case: 400 for the priors and 400 for
    // the variances. The bare 400 is accepted only when the variances are encoded in the target.
    if (values != 2 * locations && !(encoded && values == locations))
        Refuse(ErrorCode::CpuLayerParamInvalid, layer,
               " input size mismatch between locations and pre calculated priors",
               encoded ? ": " : " & variances: ", locations, " vs ", values, ".");
}

} // namespace DnnValidation
