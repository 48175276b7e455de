// The convolution for small outputs. The range is (output slices, output positions / 4): one work item computes one
// slice for four consecutive positions of the flattened output, which may span rows, and reads each tap once for them.
// Tables give a position's column and row, and those the corner of its window in the input image.
#define COLUMNS 4
#define FUSE_SCALE
#include "DnnRuntime/kernels/convolution/Convolution.clh"

// The column and row of the positions that only fill the last work item.
#define NO_POSITION 22

__kernel void KERNEL_NAME(__read_only image2d_t input, short packedInputChannels, __read_only image2d_t weights,
                          WINDOW_PARAMETERS, __constant ushort* outputCols, __constant ushort* outputRows,
                          __constant short* startInputColumnsWithChannel,
                          __constant short* startInputRows FUSED_PARAMETERS)
{
    const int slice = get_global_id(0);
    const int first = COLUMNS * get_global_id(1);

    float4 sums[COLUMNS];
    int lefts[COLUMNS];
    int tops[COLUMNS];
    FOR_EACH_COLUMN(i)
    {
        sums[i] = 0.0f;
        lefts[i] = startInputColumnsWithChannel[outputCols[first + i]];
        tops[i] = startInputRows[outputRows[first + i]];
    }

    for (int ky = 0; ky < filterSizeY; ++ky) {
        for (int kx = 0; kx < filterSizeX; ++kx) {
            for (int inputSlice = 0; inputSlice < packedInputChannels; ++inputSlice) {
                const int index = (ky * packedInputChannels + inputSlice) * filterSizeX + kx;
                const tap_t tap = read_tap(weights, (int2)(index * PIXELS_PER_TAP, slice));
                FOR_EACH_COLUMN(i)
                {
                    const float4 pixel =
                        read_pixel(input, (int2)(lefts[i] + kx * packedInputChannels + inputSlice, tops[i] + ky));
                    sums[i] = accumulate(sums[i], pixel, tap);
                }
            }
        }
    }

    FOR_EACH_COLUMN(i)
    {
        const int column = outputCols[first + i];
        if (column != NO_POSITION)
            write_pixel(output, (int2)(column * (int)get_global_size(0) + slice, outputRows[first + i]),
                        finish(sums[i], slice));
    }
}
