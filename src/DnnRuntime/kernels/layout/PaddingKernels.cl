#include "DnnRuntime/kernels/Common.clh"

// One work item writes one element of the padded buffer; the range is its (depth, width, height).
__kernel void constant_pad_buffer(__global const float* input, __global float* output, float f, short padY,
                                  short inputHeight, short padX, short inputWidth, short padZ, short inputDepth)
{
    const int z = (int)get_global_id(0) - padZ;
    const int x = (int)get_global_id(1) - padX;
    const int y = (int)get_global_id(2) - padY;
    const bool inside = z >= 0 && z < inputDepth && x >= 0 && x < inputWidth && y >= 0 && y < inputHeight;
    const size_t index =
        (get_global_id(2) * get_global_size(1) + get_global_id(1)) * get_global_size(0) + get_global_id(0);
    output[index] = inside ? input[((size_t)y * inputWidth + x) * inputDepth + z] : f;
}

// Mirrors without repeating the edge, as often as it takes. An axis of one position has a period of 0.
static inline int reflect(int position, int period)
{
    if (period == 0)
        return 0;
    const int phase = abs(position) % period;
    return min(phase, period - phase);
}

// One work item writes one pixel of the padded image; the range is its (slices, width, height).
__kernel void reflect_padding(__read_only image2d_t input, __write_only image2d_t output, short paddingX,
                              short paddingY, short reflectX, short reflectY, short numPackedChannels)
{
    const int slice = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);
    const int2 source =
        (int2)(reflect(x - paddingX, reflectX) * numPackedChannels + slice, reflect(y - paddingY, reflectY));
    write_pixel(output, (int2)(x * numPackedChannels + slice, y), read_pixel(input, source));
}
