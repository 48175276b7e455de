#include "DnnRuntime/kernels/Common.clh"

// The yardstick: the arguments, layouts and range of the four-column convolution, but every tap reads its own pixels.
__kernel void KERNEL_NAME(__read_only image2d_t input, short inputSlices, __read_only image2d_t weights,
                          __global const storage_t* biases, short sizeX, short sizeY, __write_only image2d_t output,
                          short paddingX, short paddingY, short strideX, short strideY, short numOutputColumns)
{
    const int slice = get_global_id(0);
    const int column = 4 * get_global_id(1);
    const int row = get_global_id(2);

    const float4 bias = load4_storage(biases, 4 * slice);
    float4 sums[4] = {bias, bias, bias, bias};
    int tap = 0;
    for (int ky = 0; ky < sizeY; ++ky) {
        for (int inputSlice = 0; inputSlice < inputSlices; ++inputSlice) {
            for (int kx = 0; kx < sizeX; ++kx, tap += 4) {
                const float4 w0 = read_pixel(weights, (int2)(tap, slice));
                const float4 w1 = read_pixel(weights, (int2)(tap + 1, slice));
                const float4 w2 = read_pixel(weights, (int2)(tap + 2, slice));
                const float4 w3 = read_pixel(weights, (int2)(tap + 3, slice));
                __attribute__((opencl_unroll_hint)) for (int i = 0; i < 4; ++i)
                {
                    const int x = (column + i) * strideX - paddingX + kx;
                    const float4 pixel =
                        read_pixel(input, (int2)(x * inputSlices + inputSlice, row * strideY - paddingY + ky));
                    sums[i] = mad((float4)pixel.x, (float4)(w0.x, w1.x, w2.x, w3.x), sums[i]);
                    sums[i] = mad((float4)pixel.y, (float4)(w0.y, w1.y, w2.y, w3.y), sums[i]);
                    sums[i] = mad((float4)pixel.z, (float4)(w0.z, w1.z, w2.z, w3.z), sums[i]);
                    sums[i] = mad((float4)pixel.w, (float4)(w0.w, w1.w, w2.w, w3.w), sums[i]);
                }
            }
        }
    }

    __attribute__((opencl_unroll_hint)) for (int i = 0; i < 4; ++i)
    {
        if (column + i < numOutputColumns)
            write_pixel(output, (int2)((column + i) * (int)get_global_size(0) + slice, row), sums[i]);
    }
}
