// Work item (group, x, y) pools four channels over the window of output position (x, y). No image is folded.
// Only cells inside the input are read, and a window without any gives zero.
#include "DnnRuntime/kernels/compute/PoolPositions.clh"

#define WINDOW_PARAMETERS                                                                                              \
    short inputWidth, short inputHeight, short sizeX, short sizeY, short strideX, short strideY, short startX,         \
        short startY
#define own_window()                                                                                                   \
    window_at((int2)(inputWidth, inputHeight), (int2)(sizeX, sizeY), (int2)(strideX, strideY), (int2)(startX, startY))

typedef struct {
    int2 origin; // the top left cell, which may be padding
    int2 size;
    int2 begin; // the part that lies inside the input
    int2 end;
} Window;

static inline int2 own_position()
{
    return (int2)((int)get_global_id(1), (int)get_global_id(2));
}

// This work item's channel group at `position`, in the input or the output.
static inline int2 group_at(int2 position)
{
    return (int2)(position.x * (int)get_global_size(0) + (int)get_global_id(0), position.y);
}

static inline Window window_at(int2 inputSize, int2 size, int2 stride, int2 start)
{
    const int2 origin = own_position() * stride + start;
    const int2 begin = max(origin, 0);
    const Window window = {origin, size, begin, max(min(origin + size, inputSize), begin)};
    return window;
}

static inline int cells_inside(Window window)
{
    return (window.end.x - window.begin.x) * (window.end.y - window.begin.y);
}

static inline float4 window_max(__read_only image2d_t input, Window window, int4* positions)
{
    float4 best = cells_inside(window) > 0 ? -INFINITY : 0.0f;
    *positions = pool_position(window.begin.x - window.origin.x, window.begin.y - window.origin.y, window.size.x);
    for (int y = window.begin.y; y < window.end.y; ++y) {
        for (int x = window.begin.x; x < window.end.x; ++x) {
            const float4 value = read_pixel(input, group_at((int2)(x, y)));
            const int4 better = value > best;
            const int position = pool_position(x - window.origin.x, y - window.origin.y, window.size.x);
            best = select(best, value, better);
            *positions = select(*positions, (int4)(position), better);
        }
    }
    return best;
}

// Of the values, or of their squares.
static inline float4 window_mean(__read_only image2d_t input, Window window, bool includePadding, bool squares)
{
    float4 sum = 0.0f;
    for (int y = window.begin.y; y < window.end.y; ++y) {
        for (int x = window.begin.x; x < window.end.x; ++x) {
            const float4 value = read_pixel(input, group_at((int2)(x, y)));
            sum += squares ? value * value : value;
        }
    }
    return sum / (float)max(includePadding ? window.size.x * window.size.y : cells_inside(window), 1);
}

__kernel void max_pooling(__read_only image2d_t input, __write_only image2d_t output, WINDOW_PARAMETERS,
                          ACTIVATION_PARAMETERS(short))
{
    int4 unused;
    write_pixel(output, group_at(own_position()), activate(window_max(input, own_window(), &unused)));
}

__kernel void max_pooling_remember_positions(__read_only image2d_t input, __write_only image2d_t output,
                                             __write_only image2d_t positions, WINDOW_PARAMETERS,
                                             ACTIVATION_PARAMETERS(short))
{
    const int2 at = group_at(own_position());
    int4 found;
    write_pixel(output, at, activate(window_max(input, own_window(), &found)));
    write_positions(positions, at, found);
}

__kernel void avg_pooling(__read_only image2d_t input, __write_only image2d_t output, WINDOW_PARAMETERS,
                          short poolRegionIncludePadding, ACTIVATION_PARAMETERS(short))
{
    write_pixel(output, group_at(own_position()),
                activate(window_mean(input, own_window(), poolRegionIncludePadding, false)));
}

// The root of the mean square.
__kernel void l2_pooling(__read_only image2d_t input, __write_only image2d_t output, WINDOW_PARAMETERS,
                         short poolRegionIncludePadding)
{
    write_pixel(output, group_at(own_position()),
                sqrt(window_mean(input, own_window(), poolRegionIncludePadding, true)));
}
