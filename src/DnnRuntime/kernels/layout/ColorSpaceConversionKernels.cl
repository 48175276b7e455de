// The first dimension of each range counts the output's channel groups. Group 0 gets the color, any other zeros.
#include "DnnRuntime/kernels/Common.clh"

static inline void write_color(__write_only image2d_t output, int x, int y, int2 size, float3 rgb, short bgr)
{
    const int group = get_global_id(0);
    const float4 color = (float4)(bgr ? rgb.zyx : rgb, 0.0f);
    write_pixel(output, pixel_at(x, y, group, fold_of(output, size.x, size.y)), group == 0 ? color : (float4)(0.0f));
}

// Work item (group, x, y) drops the alpha of one pixel.
#define DEFINE_ALPHA_KERNEL(name, rgb)                                                                                 \
    __kernel void name(__global const float* input, int width, int height, __write_only image2d_t output,              \
                       short isOutputBgr)                                                                              \
    {                                                                                                                  \
        const int x = get_global_id(1);                                                                                \
        const int y = get_global_id(2);                                                                                \
        write_color(output, x, y, (int2)(width, height), vload4(y* width + x, input).rgb, isOutputBgr);                \
    }
DEFINE_ALPHA_KERNEL(argb_to_rgb_or_bgr_conv, yzw)
DEFINE_ALPHA_KERNEL(rgba_to_rgb_or_brg_conv, xyz)

// Full-range BT.601, on values from 0 to 255.
static inline float3 rgb_of(float luma, float2 vu)
{
    const float v = vu.x - 128.0f;
    const float u = vu.y - 128.0f;
    return clamp(luma + (float3)(1.402f * v, -0.344136f * u - 0.714136f * v, 1.772f * u), 0.0f, 255.0f);
}

// One work item converts `columns` pixels of the two rows that share a row of chroma. The last row of an odd height has
// no chroma of its own and goes with the two above it.
#define DEFINE_NV21_KERNEL(name, columns)                                                                              \
    __kernel void name(int offset, __global const float* input, int width, int height, __write_only image2d_t output,  \
                       short isOutputBgr)                                                                              \
    {                                                                                                                  \
        const int pair = get_global_id(2);                                                                             \
        const int left = get_global_id(1) * columns;                                                                   \
        const int end = pair == height / 2 - 1 ? height : 2 * pair + 2;                                                \
        __global const float* luma = input + offset;                                                                   \
        __global const float* chroma = luma + (height + pair) * width;                                                 \
        for (int y = 2 * pair; y < end; ++y) {                                                                         \
            for (int x = left; x < left + columns; ++x)                                                                \
                write_color(output, x, y, (int2)(width, height), rgb_of(luma[y * width + x], vload2(x / 2, chroma)),   \
                            isOutputBgr);                                                                              \
        }                                                                                                              \
    }
DEFINE_NV21_KERNEL(nv21_to_rgb_or_bgr_conv, 4)
DEFINE_NV21_KERNEL(nv21_to_rgb_or_bgr_conv_width_multiple_2, 2)
