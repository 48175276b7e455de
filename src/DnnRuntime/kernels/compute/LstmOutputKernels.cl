#include "DnnRuntime/kernels/compute/Lstm.clh"

#define OUTPUT_PARAMETERS                                                                                              \
    __global float *c, __write_only image2d_t h_out, __read_only image2d_t c_0, __write_only image2d_t c_T,            \
        __write_only image2d_t h_T, short time_step, short num_time_steps, short num_batch, short has_c_0,             \
        short has_c_T, short has_h_T, float cell_clip
#define OUTPUT_ARGUMENTS                                                                                               \
    c, h_out, c_0, c_T, h_T, time_step, num_time_steps, num_batch, has_c_0, has_c_T, has_h_T, cell_clip

// Work item (group, 0, element) advances four cells by one step.
static inline void advance_cells(__read_only image2d_t gates, bool carry, OUTPUT_PARAMETERS)
{
    const int group = get_global_id(0);
    const int groups = get_global_size(0);
    const int element = get_global_id(2);

    float4 previous = 0.0f;
    if (carry && time_step > 0)
        previous = vload4(element * groups + group, c);
    else if (carry && has_c_0)
        previous = read_pixel(c_0, in_state(c_0, element, group));

#define gate(which) read_pixel(gates, in_state(gates, element, (which)*groups + group))
    const float4 cell = clip_to(gate(FORGET_GATE) * previous + gate(INPUT_GATE) * gate(CELL_GATE), cell_clip);
    const float4 hidden = gate(OUTPUT_GATE) * tanh(cell);
#undef gate

    vstore4(cell, element * groups + group, c);
    write_pixel(h_out, in_sequence(h_out, element, time_step, group), hidden);
    if (has_c_T)
        write_pixel(c_T, in_state(c_T, element, group), cell);
    if (has_h_T)
        write_pixel(h_T, in_state(h_T, element, group), hidden);
}

__kernel void lstm_output(__read_only image2d_t gates, OUTPUT_PARAMETERS)
{
    advance_cells(gates, true, OUTPUT_ARGUMENTS);
}

__kernel void lstm_output_with_continuation(__read_only image2d_t gates, __read_only image2d_t continuation,
                                            OUTPUT_PARAMETERS)
{
    advance_cells(gates, continues(continuation, get_global_id(2), time_step, num_batch), OUTPUT_ARGUMENTS);
}

#define PROJECTION_IMAGES                                                                                              \
    __read_only image2d_t input, __read_only image2d_t weights, __global const float *bias,                            \
        __write_only image2d_t output, __write_only image2d_t h_T
#define PROJECTION_SCALARS short time_step, short num_time_steps, short num_batch, short has_h_T, float projection_clip

// Output `row` of the projection, over every `stride`th pixel of the input from `first` on.
static inline float partial_projection(__read_only image2d_t input, __read_only image2d_t weights, int element, int row,
                                       int first, int stride, short time_step, short num_time_steps, short num_batch)
{
    float sum = 0.0f;
    for (int group = first; group < get_image_width(weights); group += stride)
        sum += dot(read_pixel(input, in_sequence(input, element, time_step, group)),
                   read_pixel(weights, (int2)(group, row)));
    return sum;
}

static inline void finish_projection(float4 sum, int element, int group, __global const float* bias,
                                     __write_only image2d_t output, __write_only image2d_t h_T, PROJECTION_SCALARS)
{
    const float4 value = clip_to(sum + vload4(group, bias), projection_clip);
    write_pixel(output, in_sequence(output, element, time_step, group), value);
    if (has_h_T)
        write_pixel(h_T, in_state(h_T, element, group), value);
}

// Work item (channel, slice, pixel) sums one slice of one output; a group holds whole pixels, 4 x slices items each.
__kernel void lstm_projection(PROJECTION_IMAGES, __local float* outputScratch, PROJECTION_SCALARS)
{
    const int groups = get_image_height(weights) / 4;
    const int element = get_global_id(2) / groups;
    const int group = get_global_id(2) % groups;
    const int channel = get_local_id(0);
    const int slice = get_local_id(1);
    const int slices = get_local_size(1);

    __local float* partial = outputScratch + get_local_id(2) * slices * 4;
    partial[slice * 4 + channel] = partial_projection(input, weights, element, 4 * group + channel, slice, slices,
                                                      time_step, num_time_steps, num_batch);
    barrier(CLK_LOCAL_MEM_FENCE);

    if (channel == 0 && slice == 0) {
        float4 sum = 0.0f;
        for (int i = 0; i < slices; ++i)
            sum += vload4(i, partial);
        finish_projection(sum, element, group, bias, output, h_T, time_step, num_time_steps, num_batch, has_h_T,
                          projection_clip);
    }
}

// Work item (group, 0, element) computes four outputs on its own.
__kernel void lstm_projection_non_optimized(PROJECTION_IMAGES, PROJECTION_SCALARS)
{
    const int group = get_global_id(0);
    const int element = get_global_id(2);
    float sums[4];
    for (int channel = 0; channel < 4; ++channel)
        sums[channel] = partial_projection(input, weights, element, 4 * group + channel, 0, 1, time_step,
                                           num_time_steps, num_batch);
    finish_projection(vload4(0, sums), element, group, bias, output, h_T, time_step, num_time_steps, num_batch, has_h_T,
                      projection_clip);
}
