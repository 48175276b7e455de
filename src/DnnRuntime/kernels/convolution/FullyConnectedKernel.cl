// Matrix times vector. The result is the sum, plus the partial result of earlier inputs and the bias where there are
// any, activated and then scaled. Input and weights must be zero in the padding channels.
#include "DnnRuntime/kernels/Common.clh"

#define TENSOR_PARAMETERS                                                                                              \
    __read_only image2d_t input, __read_only image2d_t weights, __global const float *biases,                          \
        __write_only image2d_t output, __read_only image2d_t accumulator
#define RESULT_PARAMETERS short doAccumulate, ACTIVATION_PARAMETERS(short), float dropout

// The output may be folded.
#define write_result(sum, slice)                                                                                       \
    do {                                                                                                               \
        const int2 at = pixel_at(0, 0, slice, get_image_dim(output));                                                  \
        if (doAccumulate)                                                                                              \
            sum += read_pixel(accumulator, at);                                                                        \
        if (biases)                                                                                                    \
            sum += vload4(slice, biases);                                                                              \
        write_pixel(output, at, activate(sum) * dropout);                                                              \
    } while (false)

// The local size is (4, LANES, any).
#define LANES 8
#define PIXELS_PER_STEP 4

// A row of `weights` holds one output's weights. The range is (4 outputs, LANES, output slices): the lanes of an output
// take turns along its row, a cache line at a time, and their sums meet in local memory.
__kernel void fc_Wtx(TENSOR_PARAMETERS, __local float* outputScratch, RESULT_PARAMETERS)
{
    const int channel = get_local_id(0);
    const int lane = get_local_id(1);
    const int slice = get_global_id(2);

    float4 products = 0.0f;
    for (int first = lane * PIXELS_PER_STEP; first < get_image_width(input); first += LANES * PIXELS_PER_STEP) {
        __attribute__((opencl_unroll_hint)) for (int i = 0; i < PIXELS_PER_STEP; ++i) products =
            mad(read_pixel(input, (int2)(first + i, 0)), read_pixel(weights, (int2)(first + i, 4 * slice + channel)),
                products);
    }

    __local float* sums = outputScratch + 4 * LANES * get_local_id(2);
    sums[4 * lane + channel] = (products.x + products.y) + (products.z + products.w);
    barrier(CLK_LOCAL_MEM_FENCE);

    if (channel == 0 && lane == 0) {
        float4 sum = 0.0f;
        __attribute__((opencl_unroll_hint)) for (int i = 0; i < LANES; ++i) sum += vload4(i, sums);
        write_result(sum, slice);
    }
}

// A position of `weights` holds one input's weights, folded as the output is. One work item computes one output slice.
__kernel void fc_xW(TENSOR_PARAMETERS, RESULT_PARAMETERS)
{
    const int slice = get_global_id(0);
    const int2 fold = get_image_dim(output);
    const int2 nextInput = (int2)(0, fold.y);

    float4 sum = 0.0f;
    for (int x = 0; x < get_image_width(input); ++x) {
        const float4 values = read_pixel(input, (int2)(x, 0));
        const int2 first = pixel_at(0, 4 * x, slice, fold);
        sum = mad((float4)values.x, read_pixel(weights, first), sum);
        sum = mad((float4)values.y, read_pixel(weights, first + nextInput), sum);
        sum = mad((float4)values.z, read_pixel(weights, first + 2 * nextInput), sum);
        sum = mad((float4)values.w, read_pixel(weights, first + 3 * nextInput), sum);
    }
    write_result(sum, slice);
}
