#include "DnnRuntime/kernels/Common.clh"

// Work item (channel, x, y) averages the bilinear samples of one bin of region idxRoi.
//
// Boxes and batch indices are data, so nothing is taken on trust. A sample outside the map moves to its edge, and one
// that is NaN to 0; a region of no batch element is all zeros; and a bin takes at most as many samples as the map has
// cells unless it was told how many.
__kernel void roi_align_buffer(__global const float* input, __read_only image2d_t rois,
                               __read_only image2d_t batch_idx_vec, __global float* output, short inputWidth,
                               short inputHeight, short inputChannels, short idxRoi, short pooledW, short pooledH,
                               float spatialScaleW, float spatialScaleH, short samplingRatioW, short samplingRatioH,
                               short inputBatches)
{
    const int channel = get_global_id(0);
    const int2 bin = (int2)((int)get_global_id(1), (int)get_global_id(2));
    if (channel >= inputChannels)
        return;
    __global float* result = output + ((idxRoi * pooledH + bin.y) * pooledW + bin.x) * inputChannels + channel;

    int indices[4];
    vstore4(read_pixel_int(batch_idx_vec, vector_pixel(batch_idx_vec, idxRoi / 4)), 0, indices);
    const int element = indices[idxRoi % 4];
    if (element < 0 || element >= inputBatches) {
        *result = 0.0f;
        return;
    }
    __global const float* map = input + element * inputHeight * inputWidth * inputChannels + channel;

    const int2 size = (int2)(inputWidth, inputHeight);
    const float4 box =
        read_pixel(rois, (int2)(idxRoi, 0)) / (float4)(spatialScaleW, spatialScaleH, spatialScaleW, spatialScaleH);
    const float2 binSize = fmax(box.hi - box.lo, 1.0f) / (float2)((float)pooledW, (float)pooledH);
    const int2 told = (int2)(samplingRatioW, samplingRatioH);
    const int2 samples = select(clamp(convert_int2_sat(ceil(binSize)), (int2)(1), size), told, told > 0);
    const float2 spacing = binSize / convert_float2(samples);
    const float2 start = box.lo + binSize * convert_float2(bin) + spacing / 2.0f;

    float sum = 0.0f;
    for (int j = 0; j < samples.y; ++j) {
        for (int i = 0; i < samples.x; ++i) {
            const float2 point =
                fmin(fmax(start + spacing * (float2)((float)i, (float)j), 0.0f), convert_float2(size - 1));
            const int2 low = convert_int2(point);
            const int2 high = min(low + 1, size - 1);
            const float2 weight = point - convert_float2(low);
#define cell(x, y) map[((y)*inputWidth + (x)) * inputChannels]
            sum += mix(mix(cell(low.x, low.y), cell(high.x, low.y), weight.x),
                       mix(cell(low.x, high.y), cell(high.x, high.y), weight.x), weight.y);
#undef cell
        }
    }
    *result = sum / ((float)samples.x * (float)samples.y);
}
