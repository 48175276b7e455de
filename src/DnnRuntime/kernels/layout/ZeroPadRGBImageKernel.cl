#include "DnnRuntime/kernels/Common.clh"

// One work item (group, x, y) writes one pixel from a packed (inputHeight, inputWidth, numInputChannels) that starts at
// `offset`, with zeros for all that the input lacks. Reversing swaps red and blue. The image may be folded.
__kernel void zero_pad_rgb_image(int offset, __global const float* input, int inputWidth, int inputHeight,
                                 int numInputChannels, __write_only image2d_t output, int isChnlReversed)
{
    const int channel = 4 * get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);

    const int count = x < inputWidth && y < inputHeight ? numInputChannels - channel : 0;
    const float4 pixel = load_upto4_float(input, offset + (y * inputWidth + x) * numInputChannels + channel, count);
    write_pixel(output, own_position_pixel(output), isChnlReversed ? pixel.zyxw : pixel);
}
