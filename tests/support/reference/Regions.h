// The host's ROI_ALIGN and HEATMAP_MAX_KEYPOINT. Boxes are (x1, y1, x2, y2).
#pragma once

#include "core/network/LayerParms.h"
#include "support/Tensor.h"

namespace reference {

// Beyond the definition: samples outside the map take its edge, and a region of no batch element is zero.
test::Tensor RoiAlign(const test::Tensor& map, const test::Tensor& boxes, const test::Tensor& batchIndices,
                      const DlSystem::RoiAlignParms& parms);

// (boxes, key points, 4): x, y, score, and the map's maximum or that maximum's soft-max probability.
test::Tensor MaxKeypoints(const test::Tensor& heatmaps, const test::Tensor& boxes, bool softmax);

} // namespace reference
