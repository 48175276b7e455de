#include "DnnRuntime/kernels/Common.clh"

// One work item converts one element, rounding to the nearest half.
__kernel void float_to_half_buffer(__global const float* input, __global half* output)
{
    store_half(input[get_global_id(0)], output, get_global_id(0));
}

// One work item converts one element.
__kernel void half_to_float_buffer(__global const half* input, __global float* output)
{
    output[get_global_id(0)] = load_half(input, get_global_id(0));
}

// One work item copies one pixel; the types of the two images do the conversion.
__kernel void float_precision_convert_image(__read_only image2d_t input, __write_only image2d_t output)
{
    write_pixel(output, own_pixel(), read_pixel(input, own_pixel()));
}
