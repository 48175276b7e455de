// Work item (group, x, y) computes one pixel. All three images have the same layout, which is not folded.
#include "DnnRuntime/kernels/Common.clh"

#define DEFINE_SUBTRACT_MEAN(name, groups)                                                                             \
    __kernel void name(__read_only image2d_t input, __read_only image2d_t meanData, __write_only image2d_t output)     \
    {                                                                                                                  \
        const int2 at = pixel_at(get_global_id(1), get_global_id(2), get_global_id(0), (int2)(groups, 1));             \
        write_pixel(output, at, read_pixel(input, at) - read_pixel(meanData, at));                                     \
    }

DEFINE_SUBTRACT_MEAN(subtract_mean, (int)get_global_size(0))
DEFINE_SUBTRACT_MEAN(subtract_mean_rgba, 1)
