#include "DnnRuntime/kernels/Common.clh"

// Whether a sample lies behind the input's last cell, or with aligned corners behind its last sample. The slack keeps
// one that falls on the boundary from changing sides with the rounding of the scale.
static inline bool is_past_end(float source, int size, bool alignCorners)
{
    const float slack = 1e-6f * size;
    return alignCorners && size > 1 ? source > size - 1 + slack : source >= size - slack;
}

// One work item (group, x, y) interpolates one output pixel between the four input pixels around (x, y) / scale.
// Either image may be folded.
__kernel void bilinear_filter(__read_only image2d_t input, __write_only image2d_t output, float scaleW, float scaleH,
                              short maintainAspectRatio, int inputHeight, int inputWidth, float pad, short alignCorners)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);

    const float2 source = (float2)(x / scaleW, y / scaleH);
    const int2 last = (int2)(inputWidth - 1, inputHeight - 1);
    const int2 low = clamp(convert_int2_sat(source), (int2)(0), last);
    const int2 high = min(low + 1, last);
    const float2 weight = source - convert_float2(low);

    const int2 fold = fold_of(input, inputWidth, inputHeight);
    const float4 upper = mix(read_pixel(input, pixel_at(low.x, low.y, group, fold)),
                             read_pixel(input, pixel_at(high.x, low.y, group, fold)), fmin(weight.x, 1.0f));
    const float4 lower = mix(read_pixel(input, pixel_at(low.x, high.y, group, fold)),
                             read_pixel(input, pixel_at(high.x, high.y, group, fold)), fmin(weight.x, 1.0f));

    const bool outside = maintainAspectRatio && (is_past_end(source.x, inputWidth, alignCorners) ||
                                                 is_past_end(source.y, inputHeight, alignCorners));
    write_pixel(output, own_position_pixel(output), outside ? (float4)(pad) : mix(upper, lower, fmin(weight.y, 1.0f)));
}
