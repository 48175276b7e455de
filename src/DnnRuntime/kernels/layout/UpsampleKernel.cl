// Window (x, y) starts at (startX, startY) + stride * (x, y) of the output. Every image may be folded; that of the
// positions has the layout of the input.
#include "DnnRuntime/kernels/compute/PoolPositions.clh"

#define WINDOW_PARAMETERS                                                                                              \
    short inputWidth, short inputHeight, short outputWidth, short outputHeight, short poolSize, short stride,          \
        short startX, short startY

// One work item (group, x, y) writes the whole window of one input pixel. The windows at the rim of the range reach out
// to the rim of the output, so that what no window covers is zeroed too.
#define DEFINE_NON_OVERLAPPING(name, POSITION_PARAMETER, positions_at)                                                 \
    __kernel void name(__read_only image2d_t input, POSITION_PARAMETER, __write_only image2d_t output,                 \
                       WINDOW_PARAMETERS)                                                                              \
    {                                                                                                                  \
        const int group = get_global_id(0);                                                                            \
        const int2 window = (int2)((int)get_global_id(1), (int)get_global_id(2));                                      \
        const int2 lastWindow = (int2)((int)get_global_size(1), (int)get_global_size(2)) - 1;                          \
        const int2 from = pixel_at(window.x, window.y, group, fold_of(input, inputWidth, inputHeight));                \
        const float4 value = read_pixel(input, from); /* zeros behind the input's last window */                       \
        const int4 chosen = positions_at(from);                                                                        \
                                                                                                                       \
        const int2 size = (int2)(outputWidth, outputHeight);                                                           \
        const int2 origin = (int2)(startX, startY) + window * (int)stride;                                             \
        const int2 begin = select(max(origin, 0), (int2)(0), window == 0);                                             \
        const int2 end = select(min(origin + (int)stride, size), size, window == lastWindow);                          \
        const int2 fold = fold_of(output, outputWidth, outputHeight);                                                  \
        for (int y = begin.y; y < end.y; ++y) {                                                                        \
            for (int x = begin.x; x < end.x; ++x) {                                                                    \
                const int2 cell = (int2)(x, y) - origin;                                                               \
                const bool inside = all(cell >= 0 && cell < (int)poolSize);                                            \
                const int here = inside ? pool_position(cell.x, cell.y, poolSize) : -1;                                \
                write_pixel(output, pixel_at(x, y, group, fold), select((float4)(0.0f), value, chosen == here));       \
            }                                                                                                          \
        }                                                                                                              \
    }

// One work item (group, x, y) looks through the windows that cover one output pixel. Windows that chose the same cell
// hold the same maximum, so their values replace each other and are not added.
#define DEFINE_OVERLAPPING(name, POSITION_PARAMETER, positions_at)                                                     \
    __kernel void name(__read_only image2d_t input, POSITION_PARAMETER, __write_only image2d_t output,                 \
                       WINDOW_PARAMETERS)                                                                              \
    {                                                                                                                  \
        const int group = get_global_id(0);                                                                            \
        const int2 cell = (int2)((int)get_global_id(1) - startX, (int)get_global_id(2) - startY);                      \
        const int2 first = max(cell - (int)poolSize + (int)stride, 0) / (int)stride;                                   \
        const int2 fold = fold_of(input, inputWidth, inputHeight);                                                     \
                                                                                                                       \
        float4 result = 0.0f;                                                                                          \
        for (int y = first.y; y < inputHeight && y * stride <= cell.y; ++y) {                                          \
            for (int x = first.x; x < inputWidth && x * stride <= cell.x; ++x) {                                       \
                const int2 from = pixel_at(x, y, group, fold);                                                         \
                const int here = pool_position(cell.x - x * stride, cell.y - y * stride, poolSize);                    \
                result = select(result, read_pixel(input, from), positions_at(from) == here);                          \
            }                                                                                                          \
        }                                                                                                              \
        write_pixel(output, own_position_pixel(output), result);                                                       \
    }

#define recorded_positions(at) read_positions(positions, at)
#define fixed_positions(at) ((int4)(position))

DEFINE_NON_OVERLAPPING(upsample_non_overlapping, __read_only image2d_t positions, recorded_positions)
DEFINE_OVERLAPPING(upsample_overlapping, __read_only image2d_t positions, recorded_positions)
DEFINE_NON_OVERLAPPING(upsample_perforated_non_overlapping, short position, fixed_positions)
DEFINE_OVERLAPPING(upsample_perforated_overlapping, short position, fixed_positions)
