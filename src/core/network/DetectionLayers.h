// The records of object-detection layers. Only RoiAlign and HeatmapMaxKeypoint run on the GPU.
#pragma once

#include "core/Span.h"
#include "core/network/Descriptor.h"
#include "core/network/LayerParms.h"

#include <limits>

namespace DlSystem::LayerDescriptor {

// The inputs are the feature map, the regions and the batch index of each region.
class RoiAlign : public ParmsRecord<RoiAlign, RoiAlignParms> {
public:
    using ParmsRecord::ParmsRecord;
    // The batch indices become a second output only when the batch is imploded.
    RoiAlign(const std::string& name, const Dims& outputDims, int32_t id, Names inputs, const std::string& output,
             const std::string& batchIndexOutput, const RoiAlignParms& parms, bool implodeBatch,
             const ImplodeBatchParms& implodeParms);

    // Decides by name, since only the second output may be opaque; deriving from OpaqueOutputs
    // would mark the feature output as well.
    BufferType GetBufferType(const std::string& bufferName) const override;

    // The long constructor sets this together with the second output. Setting it later adds no
    // output, so the names must then already include one for the batch indices.
    bool implode_batch = false;
    ImplodeBatchParms implode_parms;
};

// Built from the base arguments, then filled in: the sizes and the scale stay zero until they are
// assigned.
class ROIPooling : public Record<ROIPooling> {
public:
    using Record::Record;

    // Width comes before height here, the reverse of CropAndResize.
    uint32_t size_w = 0;
    uint32_t size_h = 0;
    float spatial_scale = 0.0F;
};

// GetBufferType answers Opaque for all outputs, whatever name it is asked about.
class Proposal : public OpaqueOutputs<Record<Proposal>> {
public:
    using OpaqueOutputs::OpaqueOutputs;

    uint32_t feature_stride = 0;
    std::vector<float> scales;
    std::vector<float> ratios;
    uint32_t anchor_base_size = 0;
    float min_bbox_size = 0.0F;
    uint32_t max_proposals = 0;
    uint32_t max_rois = 0;
    float iou_threshold_nms = 0.0F;
};

// Can be built in two ways: from the base arguments, with the fields assigned afterwards, or with
// everything at once through the long constructor.
class GenerateProposals : public OpaqueOutputs<Record<GenerateProposals>> {
public:
    using OpaqueOutputs::OpaqueOutputs;
    // The shapes pair with the outputs by position: outputDims1 belongs to output1 and outputDims2
    // to output2.
    GenerateProposals(const std::string& name, const Dims& outputDims1, const Dims& outputDims2, int32_t id,
                      const std::string& input1, const std::string& input2, const std::string& output1,
                      const std::string& output2, SpanPtr anchors, SpanPtr imInfo, float spatialScale,
                      int32_t preNmsTopN, int32_t postNmsTopN, float nmsThresh, float minSize,
                      bool correctTransformCoordinates);

    SpanPtr anchors;
    SpanPtr im_info;
    float spatial_scale = 0.0F;
    // The long constructor takes this count and the next as int32_t and stores them unsigned, so
    // -1 would be held as 4294967295.
    uint32_t pre_nms_top_n = 0;
    uint32_t post_nms_top_n = 0;
    float nms_thresh = 0.0F;
    float min_size = 0.0F;
    bool correct_transform_coordinates = false;
};

class HeatmapMaxKeypoint : public Record<HeatmapMaxKeypoint> {
public:
    using Record::Record;
    // The heatmaps become input 0 and the boxes input 1. The output shape is stored as given, so
    // the caller derives it first, for instance with CalcOutputDim.
    HeatmapMaxKeypoint(const std::string& name, const Dims& outputDims, int32_t id, const std::string& heatmaps,
                       const std::string& boxes, const std::string& output, bool outputSoftmax)
        : Record(name, outputDims, id, {heatmaps, boxes}, output), output_softmax(outputSoftmax)
    {}

    // {batch, height, width, keypoints} gives {batch, keypoints, 4}.
    static Dims CalcOutputDim(const Dims& heatmaps);

    bool output_softmax = false;
};

// The outputs keep the Default buffer type, as the class does not go through OpaqueOutputs.
class BoxDecoder : public Record<BoxDecoder> {
public:
    using Record::Record;

    // Vertical comes before horizontal in both pairs: y then x, h then w.
    float scale_y = 0.0F;
    float scale_x = 0.0F;
    float scale_h = 0.0F;
    float scale_w = 0.0F;
};

class MultiClassNms : public Record<MultiClassNms> {
public:
    using Record::Record;

    float score_threshold = 0.0F;
    float iou_threshold = 0.0F;
    uint32_t max_detection_per_class = 0;
    uint32_t max_total_detections = 0;
};

// Unlike its neighbours, this record starts with several non-zero defaults, so a field left
// unassigned still has an effect on whoever reads it.
class SsdDetectionOutput : public Record<SsdDetectionOutput> {
public:
    using Record::Record;

    static constexpr int32_t kCodeTypeCount = 3;

    // Signed, whereas background_label_id is unsigned: comparing the two directly converts this
    // one to unsigned.
    int32_t num_classes = 0;
    bool share_location = true;
    uint32_t background_label_id = 0;
    float nms_threshold = 0.3F;
    uint32_t nms_top_k = 0;
    float nms_eta = 1.0F;
    int32_t code_type = 0;
    std::vector<float> prior_data;
    uint32_t keep_top_k = 100;
    bool variance_encoded_in_target = false;
    // For a float, min() is the smallest positive normal value, about 1.18e-38, not the most
    // negative one. The default threshold therefore lies just above zero.
    float confidence_threshold = std::numeric_limits<float>::min();
};

class BboxTransform : public OpaqueOutputs<Record<BboxTransform>> {
public:
    using OpaqueOutputs::OpaqueOutputs;

    SpanPtr im_info;
    std::vector<float> weights;
    bool apply_scale = false;
    // The same kind of flag is spelled correct_transform_coordinates in GenerateProposals.
    bool correct_transform_coords = false;
};

class BoxWithNMSLimit : public OpaqueOutputs<Record<BoxWithNMSLimit>> {
public:
    using OpaqueOutputs::OpaqueOutputs;

    float score_threshold = 0.0F;
    float nms_threshold = 0.0F;
    uint32_t detections_per_image = 0;
    bool soft_nms_enabled = false;
    // Kept as text, unlike the interpolation settings further down, which are numeric codes.
    std::string soft_nms_method;
    float soft_nms_sigma = 0.0F;
    float soft_nms_min_score_threshold = 0.0F;
};

// Adds no fields of its own: the settings sit in parms, whose CalcOutputDim takes batch and
// channels from the input and the rest from the glimpse size.
class ExtractGlimpse : public ParmsRecord<ExtractGlimpse, ExtractGlimpseParms> {
public:
    using ParmsRecord::ParmsRecord;
};

class ImageProjectiveTransform : public Record<ImageProjectiveTransform> {
public:
    using Record::Record;

    uint32_t interpolation_mode = 0; // 0 or 1
};

class CropAndResize : public Record<CropAndResize> {
public:
    using Record::Record;

    // Height precedes width here, while ExtractGlimpseParms declares width first.
    size_t crop_height = 0;
    size_t crop_width = 0;
    uint32_t interpolation_method = 0; // 0 or 1
    float extrapolation_value = 0.0F;
};

} // namespace DlSystem::LayerDescriptor
