#include "DnnRuntime/kernels/Common.clh"

// Work item (group, x, y) copies one pixel, with infinities in place of the padding channels.
__kernel void dirty_padding(__read_only image2d_t input, __write_only image2d_t output, int channels, int foldX,
                            int foldY)
{
    const int group = get_global_id(0);
    const int2 at = pixel_at(get_global_id(1), get_global_id(2), group, (int2)(foldX, foldY));
    write_pixel(output, at, select((float4)(INFINITY), read_pixel(input, at), real_channels(group, channels)));
}
