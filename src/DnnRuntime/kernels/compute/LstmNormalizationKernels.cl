// A gate is `depth` pixels of the gate vector. Its statistics are (mean, reciprocal of the deviation).
#include "DnnRuntime/kernels/compute/Lstm.clh"

// Over every `stride`th pixel of a gate from `first` on: the sum of the differences from `origin`, or of their squares.
static inline float4 sum_gate(__read_only image2d_t gates, int element, int gate, int depth, int first, int stride,
                              int num_batch, float origin, bool squares)
{
    float4 sum = 0.0f;
    for (int i = first; i < depth; i += stride) {
        const float4 difference = read_pixel(gates, in_state(gates, element, gate * depth + i)) - origin;
        sum += squares ? difference * difference : difference;
    }
    return sum;
}

static inline float gate_mean(float4 sum, int depth)
{
    return (sum.x + sum.y + sum.z + sum.w) / (4 * depth);
}

static inline void normalize_pixel(__read_only image2d_t input, __read_only image2d_t weights,
                                   __global const float* bias, __write_only image2d_t output, int element, int group,
                                   int gate, int num_batch, float2 statistics)
{
    const int2 at = in_state(input, element, group);
    const float4 standard = (read_pixel(input, at) - statistics.x) * statistics.y;
    const float4 value = mad(standard, read_pixel(weights, vector_pixel(weights, group)), vload4(group, bias));
    write_pixel(output, at, activate_gate(value, gate));
}

// Work item (gate, 0, element) does all of one gate.
__kernel void lstm_normalization(__read_only image2d_t gate_input, __read_only image2d_t weights,
                                 __global const float* bias, __write_only image2d_t gates_output,
                                 short packed_gate_depth, short num_batch, float epsilon)
{
    const int gate = get_global_id(0);
    const int element = get_global_id(2);
    const int depth = packed_gate_depth;
    const float mean = gate_mean(sum_gate(gate_input, element, gate, depth, 0, 1, num_batch, 0.0f, false), depth);
    const float variance = gate_mean(sum_gate(gate_input, element, gate, depth, 0, 1, num_batch, mean, true), depth);
    for (int i = 0; i < depth; ++i)
        normalize_pixel(gate_input, weights, bias, gates_output, element, gate * depth + i, gate, num_batch,
                        (float2)(mean, rsqrt(variance + epsilon)));
}

// Every work item of a row of the group passes in its share, and gets the row's total.
static inline float4 sum_across_row(float4 share, __local float4* row)
{
    row[get_local_id(0)] = share;
    barrier(CLK_LOCAL_MEM_FENCE);
    float4 sum = 0.0f;
    for (size_t i = 0; i < get_local_size(0); ++i)
        sum += row[i];
    return sum;
}

// The work items (lane, gate, element) of one row of a group share one gate's statistics. A row has two stretches of
// the scratch, one for each sum.
__kernel void lstm_normalization_optimized_phase1(__read_only image2d_t gate_input, __global float* mu_sigma_output,
                                                  short packed_gate_depth, short num_batch, float epsilon,
                                                  __local float4* scratch)
{
    const int lane = get_local_id(0);
    const int lanes = get_local_size(0);
    const int gate = get_global_id(1);
    const int element = get_global_id(2);
    const int depth = packed_gate_depth;
    __local float4* row = scratch + 2 * lanes * (get_local_id(2) * NUM_GATES + gate);

    const float4 values = sum_gate(gate_input, element, gate, depth, lane, lanes, num_batch, 0.0f, false);
    const float mean = gate_mean(sum_across_row(values, row), depth);
    const float4 squares = sum_gate(gate_input, element, gate, depth, lane, lanes, num_batch, mean, true);
    const float variance = gate_mean(sum_across_row(squares, row + lanes), depth);
    if (lane == 0)
        vstore2((float2)(mean, rsqrt(variance + epsilon)), element * NUM_GATES + gate, mu_sigma_output);
}

// Work item (group, 0, element) normalises one pixel.
__kernel void lstm_normalization_optimized_phase2(__read_only image2d_t gate_input,
                                                  __global const float* mu_sigma_input, __read_only image2d_t weights,
                                                  __global const float* bias, __write_only image2d_t gates_output,
                                                  short num_batch)
{
    const int group = get_global_id(0);
    const int element = get_global_id(2);
    const int gate = group / ((int)get_global_size(0) / NUM_GATES);
    normalize_pixel(gate_input, weights, bias, gates_output, element, group, gate, num_batch,
                    vload2(element * NUM_GATES + gate, mu_sigma_input));
}
