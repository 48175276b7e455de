#include "DnnRuntime/kernels/Common.clh"

#define scale_and_shift(value, group) mad(value, read_pixel(weight, (int2)(group, 0)), vload4(group, bias))

// One work item scales and shifts one pixel of an unfolded image; the range is (channel groups, width, height).
__kernel void batchnorm(__read_only image2d_t input, __write_only image2d_t output, __read_only image2d_t weight,
                        __global const float* bias)
{
    const int group = get_global_id(0);
    const int2 at = (int2)((int)(get_global_id(1) * get_global_size(0)) + group, (int)get_global_id(2));
    write_pixel(output, at, scale_and_shift(read_pixel(input, at), group));
}

// One work item divides one position of an unfolded image by the root mean square of all of its pixels, then scales
// and shifts it; the range is (1, width, height). A position of zeros gives the bias.
__kernel void instancenorm_rms_nonspatial(__read_only image2d_t input, __write_only image2d_t output,
                                          __read_only image2d_t weight, __global const float* bias, int packedChDim)
{
    const int first = (int)get_global_id(1) * packedChDim;
    const int y = get_global_id(2);

    float squares = 0.0f;
    for (int group = 0; group < packedChDim; ++group) {
        const float4 value = read_pixel(input, (int2)(first + group, y));
        squares += dot(value, value);
    }

    const float inverse = squares == 0.0f ? 0.0f : rsqrt(squares / (float)(4 * packedChDim));
    for (int group = 0; group < packedChDim; ++group) {
        const int2 at = (int2)(first + group, y);
        write_pixel(output, at, scale_and_shift(read_pixel(input, at) * inverse, group));
    }
}
