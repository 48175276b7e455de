/*
 * Fills in detection records whose constructor arguments need more than a plain copy into the
 * base, and derives the keypoint output shape.
 */
#include "core/network/DetectionLayers.h"

#include "core/Error.h"

namespace DlSystem::LayerDescriptor {

RoiAlign::RoiAlign(const std::string& name, const Dims& outputDims, int32_t id, Names inputs, const std::string& output,
                   const std::string& batchIndexOutput, const RoiAlignParms& parms, bool implodeBatch,
                   const ImplodeBatchParms& implodeParms)
    : ParmsRecord(name, outputDims, id, std::move(inputs),
                  implodeBatch ? Names{output, batchIndexOutput} : Names(output), parms),
      implode_batch(implodeBatch), implode_parms(implodeParms)
{
    // One shape was passed for two names, so the base constructor gave the batch indices the shape
    // of the regions. This replaces it with {4}; index 1 exists only when the batch is imploded.
    if (implodeBatch)
        SetOutputDim(1, {4});
}

BufferType RoiAlign::GetBufferType(const std::string& bufferName) const
{
    // The count is tested first because GetOutputName(1) throws when there is a single output. A
    // name that matches no output gets Default.
    return GetOutputCount() > 1 && bufferName == GetOutputName(1) ? BufferType::Opaque : BufferType::Default;
}

// Two shapes meet two output names, so the base constructor keeps each shape with its own output.
GenerateProposals::GenerateProposals(const std::string& name, const Dims& outputDims1, const Dims& outputDims2,
                                     int32_t id, const std::string& input1, const std::string& input2,
                                     const std::string& output1, const std::string& output2, SpanPtr anchors,
                                     SpanPtr imInfo, float spatialScale, int32_t preNmsTopN, int32_t postNmsTopN,
                                     float nmsThresh, float minSize, bool correctTransformCoordinates)
    : OpaqueOutputs(name, {outputDims1, outputDims2}, id, {input1, input2}, {output1, output2}),
      anchors(std::move(anchors)), im_info(std::move(imInfo)), spatial_scale(spatialScale),
      pre_nms_top_n(static_cast<uint32_t>(preNmsTopN)), post_nms_top_n(static_cast<uint32_t>(postNmsTopN)),
      nms_thresh(nmsThresh), min_size(minSize), correct_transform_coordinates(correctTransformCoordinates)
{}

Dims HeatmapMaxKeypoint::CalcOutputDim(const Dims& heatmaps)
{
    if (heatmaps.size() != 4)
        Raise(ErrorCode::ValueMismatch, "HeatmpaMaxKeypoint layer : expected input heatmaps to be rank 4, got rank ",
              heatmaps.size());
    // Height and width drop out: {2, 56, 48, 17} gives {2, 17, 4}.
    return {heatmaps[0], heatmaps[3], 4};
}

} // namespace DlSystem::LayerDescriptor
