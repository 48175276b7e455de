#include "DnnRuntime/kernels/Common.clh"

// One work item (group, x, y) copies one output pixel from the input pixel of the same row-major index. Either image
// may be folded.
__kernel void reshape(__read_only image2d_t input, __write_only image2d_t output, int inputProductWidthAndPackedCh,
                      int outputWidth, int packedInputChannelsWidth, int packedInputChannelsHeight,
                      int packedNumInputChannels, int packedOutputChannelsWidth, int packedOutputChannelsHeight)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);

    const int index = (y * outputWidth + x) * (int)get_global_size(0) + group;
    const int inRow = index % inputProductWidthAndPackedCh;
    const int2 from =
        pixel_at(inRow / packedNumInputChannels, index / inputProductWidthAndPackedCh, inRow % packedNumInputChannels,
                 (int2)(packedInputChannelsWidth, packedInputChannelsHeight));
    const int2 to = pixel_at(x, y, group, (int2)(packedOutputChannelsWidth, packedOutputChannelsHeight));
    write_pixel(output, to, read_pixel(input, from));
}
