#include "DnnRuntime/kernels/Common.clh"

// Work item (group, x, y) computes one pixel. `parameters` is a vector with a slope for each channel.
__kernel void prelu(__read_only image2d_t input, __read_only image2d_t parameters, __write_only image2d_t output,
                    int packedChannelsWidth, int packedChannelsHeight, float outputScaling)
{
    const int group = get_global_id(0);
    const int2 at =
        pixel_at(get_global_id(1), get_global_id(2), group, (int2)(packedChannelsWidth, packedChannelsHeight));
    const float4 x = read_pixel(input, at);
    const float4 slopes = read_pixel(parameters, vector_pixel(parameters, group));
    write_pixel(output, at, select(x, slopes * x, x < 0.0f) * outputScaling);
}
