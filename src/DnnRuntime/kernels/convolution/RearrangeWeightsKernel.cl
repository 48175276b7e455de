// Writes the layouts of ConvertWeights.h from weights in the order (window row, window column, input channel, output
// channel). The range is (outputs of the group, window columns, window rows * input slices); for the depthwise layout
// its first axis counts slices. One work item writes one pixel, with zeros for channels that do not exist.
#include "DnnRuntime/kernels/Common.clh"

#define SOURCE_PARAMETERS                                                                                              \
    __global const float *input, int filterSizeX, int filterSizeY, int numInputChannels, int numOutputChannels,        \
        int numPackedInputChPerGroup, int startOutputCh
#define SOURCE_ARGUMENTS                                                                                               \
    input, filterSizeX, filterSizeY, numInputChannels, numOutputChannels, numPackedInputChPerGroup, startOutputCh

// The weights of four input channels for this work item's output channel, and the pixel where they belong.
static inline float4 gather(SOURCE_PARAMETERS, bool hcw, int2* at)
{
    const int outputInGroup = get_global_id(0);
    const int x = get_global_id(1);
    const int y = (int)get_global_id(2) / numPackedInputChPerGroup;
    const int slice = (int)get_global_id(2) % numPackedInputChPerGroup;
    const int tap = x + filterSizeX * (hcw ? slice * filterSizeY + y : y * numPackedInputChPerGroup + slice);
    *at = (int2)(4 * tap + outputInGroup % 4, outputInGroup / 4);

    const int output = startOutputCh + outputInGroup;
    if (output >= numOutputChannels)
        return 0.0f;
    const size_t step = numOutputChannels;
    __global const float* first = input + ((y * filterSizeX + x) * numInputChannels + 4 * slice) * step + output;
    const int count = numInputChannels - 4 * slice;
    return (float4)(first[0], count > 1 ? first[step] : 0.0f, count > 2 ? first[2 * step] : 0.0f,
                    count > 3 ? first[3 * step] : 0.0f);
}

// `convFormat` is 1 for the HCW layout.
__kernel void rearrange_weights_kernel(SOURCE_PARAMETERS, short convFormat, __write_only image2d_t output)
{
    int2 at;
    const float4 weights = gather(SOURCE_ARGUMENTS, convFormat != 0, &at);
    write_pixel(output, at, weights);
}

// The HCW layout in a buffer, with rows of `width` pixels.
__kernel void rearrange_weights_kernel_for_loadconstant(SOURCE_PARAMETERS, int width, __global half* output)
{
    int2 at;
    const float4 weights = gather(SOURCE_ARGUMENTS, true, &at);
    vstore_half4(weights, (size_t)at.y * width + at.x, output);
}

__kernel void rearrange_weights_kernel_for_depthwise_conv(SOURCE_PARAMETERS, __write_only image2d_t output)
{
    const int slice = get_global_id(0);
    const int tap = get_global_id(2) * filterSizeX + get_global_id(1);
    write_pixel(output, (int2)(tap, slice),
                load_upto4_float(input, tap * numOutputChannels + 4 * slice, numOutputChannels - 4 * slice));
}
