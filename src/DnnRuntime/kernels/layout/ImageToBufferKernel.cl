// Built once for each element type T of the buffer. The image may be of any type.
#include "DnnRuntime/kernels/Common.clh"

#define read_channels PASTE(read_pixel_, T)
#define store_channels PASTE(store_upto4_, T)

// Work item (group, x, y) copies the real ones among four channels of one position.
__kernel void PASTE(image2d_to_buffer_, T)(int offset, __read_only image2d_t input, __global T* output,
                                           int packedInputChannelsWidth, int packedInputChannelsHeight,
                                           int numOutputChannels, int outputRowSize)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);
    const int2 at = pixel_at(x, y, group, (int2)(packedInputChannelsWidth, packedInputChannelsHeight));
    const int index = offset + y * outputRowSize + x * numOutputChannels + 4 * group;
    store_channels(read_channels(input, at), output, index, numOutputChannels - 4 * group);
}

// One work item copies up to four values of a vector.
__kernel void PASTE(image1d_to_buffer_, T)(int offset, __read_only image2d_t input, __global T* output, int outputSize)
{
    const int group = get_global_id(0);
    const int2 at = vector_pixel(input, group);
    store_channels(read_channels(input, at), output, offset + 4 * group, outputSize - 4 * group);
}
