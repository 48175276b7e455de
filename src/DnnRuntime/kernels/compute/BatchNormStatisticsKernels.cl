// The images are unfolded. A scratch buffer holds one partial result for every channel group, then the next for every
// group, and so on.
#include "DnnRuntime/kernels/Common.clh"

// Added to a variance or a mean square, so that a constant channel gives beta and its scale fits a half.
#define EPSILON 1e-5f

// One work group in all. For one channel group after another, its work items sum the squares of interleaved columns,
// and the first of them writes the scale and the bias.
__kernel void batchnorm_computeweights_rms_parallel(__read_only image2d_t input, int width, int height, int packedChDim,
                                                    __read_only image2d_t in_weight, __global const float* in_bias,
                                                    __write_only image2d_t out_weight, __global float* out_bias,
                                                    __local float4* scratch)
{
    const int item = get_local_id(0);
    const int items = get_local_size(0);
    for (int group = 0; group < packedChDim; ++group) {
        float4 squares = 0.0f;
        for (int y = 0; y < height; ++y) {
            for (int x = item; x < width; x += items) {
                const float4 value = read_pixel(input, (int2)(x * packedChDim + group, y));
                squares = mad(value, value, squares);
            }
        }
        scratch[item] = squares;
        barrier(CLK_LOCAL_MEM_FENCE);

        if (item == 0) {
            for (int other = 1; other < items; ++other)
                squares += scratch[other];
            const int2 at = (int2)(group, 0);
            write_pixel(out_weight, at, read_pixel(in_weight, at) * rsqrt(squares / (float)(width * height) + EPSILON));
            vstore4(vload4(group, in_bias), group, out_bias);
        }
        barrier(CLK_LOCAL_MEM_FENCE);
    }
}

// Phases 1 and 3 run over (channel groups, x_incr, y_incr). One work item sums `term`, an expression in `value`, over
// every x_incr-th column of every y_incr-th row.
#define SUM_OWN_SHARE(term)                                                                                            \
    const int group = get_global_id(0);                                                                                \
    const int groups = get_global_size(0);                                                                             \
    float4 sum = 0.0f;                                                                                                 \
    for (int y = get_global_id(2); y < height; y += y_incr) {                                                          \
        for (int x = get_global_id(1); x < width; x += x_incr) {                                                       \
            const float4 value = read_pixel(input, (int2)(x * groups + group, y));                                     \
            sum += term;                                                                                               \
        }                                                                                                              \
    }                                                                                                                  \
    scratch[(get_global_id(2) * x_incr + get_global_id(1)) * groups + group] = sum

static inline float4 add_shares(__global const float4* scratch, int count, int group, int groups)
{
    float4 sum = 0.0f;
    for (int share = 0; share < count; ++share)
        sum += scratch[share * groups + group];
    return sum;
}

__kernel void batchnorm_computeweights_phase1(__read_only image2d_t input, int width, int height, int x_incr,
                                              int y_incr, __global float4* scratch)
{
    SUM_OWN_SHARE(value);
}

// The range has a work item for each partial sum. Those of the first share write the mean of their channel group.
__kernel void batchnorm_computeweights_phase2(float inv_width_height, int num_threads, __global const float4* scratch,
                                              __global float4* scratch_reduced)
{
    const int group = get_global_id(0);
    const int groups = (int)get_global_size(0) / num_threads;
    if (group < groups)
        scratch_reduced[group] = add_shares(scratch, num_threads, group, groups) * inv_width_height;
}

__kernel void batchnorm_computeweights_phase3(__read_only image2d_t input, int width, int height, int x_incr,
                                              int y_incr, __global const float4* scratch_reduced,
                                              __global float4* scratch)
{
    const float4 mean = scratch_reduced[get_global_id(0)];
    SUM_OWN_SHARE((value - mean) * (value - mean));
}

static inline float4 round_to_half(float4 value)
{
    ushort4 bits;
    vstore_half4(value, 0, (__private half*)&bits);
    return vload_half4(0, (__private const half*)&bits);
}

// One work item turns the mean and the squared deviations of one channel group into its scale and bias.
__kernel void batchnorm_computeweights_phase4(float inv_width_height, int num_threads, __read_only image2d_t in_weight,
                                              __global const float* in_bias, __write_only image2d_t out_weight,
                                              __global float* out_bias, __global const float4* scratch,
                                              __global const float4* scratch_reduced)
{
    const int group = get_global_id(0);
    const int2 at = (int2)(group, 0);
    const float4 variance = add_shares(scratch, num_threads, group, get_global_size(0)) * inv_width_height;
    float4 scale = read_pixel(in_weight, at) * rsqrt(variance + EPSILON);

    // The bias cancels the mean only if it is made from the scale as that is stored.
    if (get_image_channel_data_type(out_weight) == CLK_HALF_FLOAT)
        scale = round_to_half(scale);
    write_pixel(out_weight, at, scale);
    vstore4(vload4(group, in_bias) - scratch_reduced[group] * scale, group, out_bias);
}
