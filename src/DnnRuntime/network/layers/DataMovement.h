// Steps that the layers which only move data have in common.
#pragma once

#include "DnnRuntime/network/layers/GpuLayer.h"

namespace DnnRuntime {

// Raises GpuLayerParamInvalid, naming the layer and `what`, unless its parameters fit its input and output.
void RequireFit(const GpuLayer& layer, bool fits, const char* what);

// The positions that are taken along each batch axis, in order.
using BatchSelection = std::vector<std::vector<size_t>>;

// The tensors of those batch elements in row-major order. A position outside the input gives INVALID_ID.
std::vector<int> SelectElements(const GpuBufferRecord& record, const BatchSelection& selection);

// begin, begin + stride, ...; one before 0 wraps around to a position that is outside any input.
std::vector<size_t> Positions(size_t count, int64_t begin = 0, int64_t stride = 1);

// Copies one image into a new float buffer of its natural dimensions, and returns that buffer's id.
int AppendImageToFloats(GpuLayer& layer, GpuBufferCatalog& catalog, int imageId);

// Copies a float buffer of the record's full dimensions into the record's images.
void AppendFloatsToImages(GpuLayer& layer, GpuBufferCatalog& catalog, int bufferId, const GpuBufferRecord& images);

// Repeats a tensor of any size along its axes. The result is a buffer, since it need not fit an image.
GpuBufferRecord TileAsBuffer(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input,
                             const std::vector<int32_t>& multiples);

} // namespace DnnRuntime
