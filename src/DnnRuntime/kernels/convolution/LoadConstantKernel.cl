// The convolution of a SIZE_X by SIZE_Y window at a horizontal stride of 1, with half weights in constant memory. The
// range is (output positions, slices of the group): one work item computes one pixel, and neighbours read the same
// weights at the same time. The input is in HCW order, so they also read neighbouring pixels.
#define HALF_PRECISION
#define HCW_INPUT
#define GROUPS
#define COLUMNS 1
#if SIZE_X * SIZE_Y == 1
#define FUSE_SCALE
#else
#define FUSE_ACTIVATION
#endif
#include "DnnRuntime/kernels/convolution/Convolution.clh"

#ifdef cl_khr_fp16
typedef half8 weights_t;
#else
typedef half weights_t;
#endif

// `weightStride` is the length of an output slice's weights, in eights.
__kernel void KERNEL_NAME(__read_only image2d_t input, CHANNEL_PARAMETERS, __global const weights_t* weights,
                          __constant weights_t* onChipWeights, short weightStride, HCW_PARAMETERS, WINDOW_PARAMETERS,
                          PLACEMENT_PARAMETERS FUSED_PARAMETERS, short numOutputColumns, short numOutputRows)
{
    const int row = (int)get_global_id(0) / numOutputColumnsWithPadding;
    const int paddedColumn = (int)get_global_id(0) % numOutputColumnsWithPadding;
    const int column = paddedColumn - outputPaddingX;
    const int slice = packedOuputChannelOffset + get_global_id(1);
    if (row >= numOutputRows)
        return;

    const int2 at = (int2)(outputInHcw ? slice * numOutputColumnsWithPadding + paddedColumn
                                       : column * totalNumPackedOutputChannels + slice,
                           row);
    if (column < 0) {
        write_pixel(output, at, (float4)0.0f);
        return;
    }

    __constant half* taps = (__constant half*)onChipWeights + 8 * weightStride * get_global_id(1);
    // With a single output pixel there are registers to sum the sixteen products of a tap apart, so that none waits.
    float16 products = 0.0f;
    for (int inputSlice = 0; inputSlice < numPackedInputChannelsForGroup; ++inputSlice) {
        const int origin = (startPackedInputChannel + inputSlice) * numInputColumns;
        __attribute__((opencl_unroll_hint)) for (int ky = 0; ky < SIZE_Y; ++ky)
        {
            const Run pixels = {origin + column, row * strideY - paddingY + ky, 1, origin + numInputColumns};
            __attribute__((opencl_unroll_hint)) for (int kx = 0; kx < SIZE_X; ++kx)
            {
                const float4 pixel = read_run(input, pixels, kx);
                const float16 tap = vload_half16((inputSlice * SIZE_Y + ky) * SIZE_X + kx, taps);
                products = mad((float16)(pixel, pixel, pixel, pixel), tap, products);
            }
        }
    }
    const float4 sum = (products.s048c + products.s159d) + (products.s26ae + products.s37bf);
    write_pixel(output, at, finish(sum, slice));
}
