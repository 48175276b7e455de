#include "DnnRuntime/kernels/Common.clh"

// The input cell that `distance` into the box falls in, or with aligned corners the nearest sample. The nudge of three
// ulps lifts a product that the rounding of the scale left just below a whole number.
static inline int source_of(float distance, float invScale, int last, bool alignCorners)
{
    const float source = distance * invScale * 1.0000004f + (alignCorners ? 0.5f : 0.0f);
    return clamp(convert_int_sat(source), 0, last);
}

// One work item (group, x, y) copies one output pixel from the input, or pads it if it is outside the box
// [padWMin, padWMax) x [padHMin, padHMax). The box's whole-number size and offsets add nothing to those bounds. Either
// image may be folded.
__kernel void nearest_neighbor_filter(__read_only image2d_t input, __write_only image2d_t output, float invScaleW,
                                      float invScaleH, short maintainAspectRatio, short inputHeight, short inputWidth,
                                      float pad, short targetWidth, short targetHeight, short offsetY, short offsetX,
                                      short inputWidthMinusOne, short inputHeightMinusOne, float padHMin, float padHMax,
                                      float padWMin, float padWMax, short alignCorners)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);

    float4 value = pad;
    if (x >= padWMin && x < padWMax && y >= padHMin && y < padHMax) {
        const int column = source_of(x - padWMin, invScaleW, inputWidthMinusOne, alignCorners);
        const int row = source_of(y - padHMin, invScaleH, inputHeightMinusOne, alignCorners);
        value = read_pixel(input, pixel_at(column, row, group, fold_of(input, inputWidth, inputHeight)));
    }
    write_pixel(output, own_position_pixel(output), value);
}
