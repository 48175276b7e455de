// Built once for each element type T of the buffer. The image may be of any type.
#include "DnnRuntime/kernels/Common.clh"

#define load_channels PASTE(load_upto4_, T)
#define write_channels PASTE(write_pixel_, T)
#define channels_t PASTE(value4_, T)

// Work item (group, x, y) copies four channels of one position; those beyond the last become zero.
__kernel void PASTE(zero_pad_image_, T)(int offset, __global const T* input, __write_only image2d_t output,
                                        int inputWidth, int inputHeight, int numInputChannels, int rowSize,
                                        int packedOutputChannelsWidth, int packedOutputChannelsHeight)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);
    const int index = offset + y * rowSize + x * numInputChannels + 4 * group;
    const channels_t value = load_channels(input, index, numInputChannels - 4 * group);
    const int2 at = pixel_at(x, y, group, (int2)(packedOutputChannelsWidth, packedOutputChannelsHeight));
    write_channels(output, at, value);
}

// One work item copies four values of a vector.
__kernel void PASTE(zero_pad_image_1d_, T)(int offset, __global const T* input, __write_only image2d_t output,
                                           int inputSize)
{
    const int group = get_global_id(0);
    const channels_t value = load_channels(input, offset + 4 * group, inputSize - 4 * group);
    write_channels(output, vector_pixel(output, group), value);
}

// One work item fills one pixel of the image with four values of a vector, or with zeros past its end.
__kernel void PASTE(zero_pad_flat_image_, T)(__global const T* input, __write_only image2d_t output, int batchElement,
                                             int unpackedSize)
{
    const int2 at = own_pixel();
    const int first = 4 * (at.y * get_image_width(output) + at.x);
    const channels_t value = load_channels(input, batchElement * unpackedSize + first, unpackedSize - first);
    write_channels(output, at, value);
}
