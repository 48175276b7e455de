// One work item computes one pixel. Both images have the same layout, folded or not.
#include "DnnRuntime/kernels/Common.clh"

__kernel void power_general(__read_only image2d_t input, __write_only image2d_t output, float scale, float shift,
                            float power)
{
    const int2 at = own_pixel();
    write_pixel(output, at, pow(shift + scale * read_pixel(input, at), (float4)(power)));
}

// For a power of 1.
__kernel void power_no_pow(__read_only image2d_t input, __write_only image2d_t output, float scale, float shift,
                           float power)
{
    const int2 at = own_pixel();
    write_pixel(output, at, shift + scale * read_pixel(input, at));
}
