// Each operation has a start value, a step and a way to finish. All work in float, on unfolded images.
#include "DnnRuntime/kernels/Common.clh"

#define add(a, b) ((a) + (b))
#define multiply(a, b) ((a) * (b))
#define divide(total, count) ((total) / (float)(count))
#define as_it_is(total, count) (total)

// One work item reduces reduceHeight x reduceWidth positions of one channel group; the range is (channel groups, width,
// height), with 1 for a reduced axis. In an output without a width, the height takes its place.
#define DEFINE_SPATIAL(name, start, step, finish)                                                                      \
    __kernel void name(__read_only image2d_t input, __write_only image2d_t output, short reduceHeight,                 \
                       char keepHeight, short reduceWidth, char keepWidth, short packedDepth)                          \
    {                                                                                                                  \
        const int group = get_global_id(0);                                                                            \
        const int x = get_global_id(1);                                                                                \
        const int y = get_global_id(2);                                                                                \
        float4 total = start;                                                                                          \
        for (int row = y; row < y + reduceHeight; ++row) {                                                             \
            for (int column = x; column < x + reduceWidth; ++column)                                                   \
                total = step(total, read_pixel(input, (int2)(column * packedDepth + group, row)));                     \
        }                                                                                                              \
        const int2 at = keepWidth ? (int2)(x * packedDepth + group, y) : (int2)(y * packedDepth + group, 0);           \
        write_pixel(output, at, finish(total, reduceHeight* reduceWidth));                                             \
    }

// One work item reduces the real channels of one position, in the buffer behind the image; the range is (width,
// height). In an output without a depth, the width takes its place and the height that of the width.
#define DEFINE_DEPTHWISE(name, T, start, step, finish)                                                                 \
    __kernel void name(__global const T* input, short inputRowPitch, __global T* output, short outputRowPitch,         \
                       short paddedDepth, short depth, char keepDepth)                                                 \
    {                                                                                                                  \
        const size_t x = get_global_id(0);                                                                             \
        const size_t y = get_global_id(1);                                                                             \
        const int channels = unpack_extent(depth);                                                                     \
        input += y * unpack_extent(inputRowPitch) + x * unpack_extent(paddedDepth);                                    \
        float total = start;                                                                                           \
        for (int channel = 0; channel < channels; ++channel)                                                           \
            total = step(total, load_##T(input, channel));                                                             \
        const size_t paddedWidth = (get_global_size(0) + 3) / 4 * 4;                                                   \
        const size_t at = keepDepth ? y * unpack_extent(outputRowPitch) + 4 * x : y * paddedWidth + x;                 \
        store_##T(finish(total, channels), output, at);                                                                \
    }

#define DEFINE_REDUCTION(op, start, step, finish)                                                                      \
    DEFINE_SPATIAL(reduce_spatial_##op, start, step, finish)                                                           \
    DEFINE_DEPTHWISE(reduce_depth_##op##_float, float, start, step, finish)                                            \
    DEFINE_DEPTHWISE(reduce_depth_##op##_half, half, start, step, finish)

DEFINE_REDUCTION(mean, 0.0f, add, divide)
DEFINE_REDUCTION(prod, 1.0f, multiply, as_it_is)
DEFINE_REDUCTION(sum, 0.0f, add, as_it_is)
DEFINE_REDUCTION(min, INFINITY, fmin, as_it_is)
DEFINE_REDUCTION(max, -INFINITY, fmax, as_it_is)
