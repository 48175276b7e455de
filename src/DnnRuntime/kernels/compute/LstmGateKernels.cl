#include "DnnRuntime/kernels/compute/Lstm.clh"

// Four columns of the product of one step's vector with a matrix.
static inline float4 multiply(__read_only image2d_t vectors, int element, int step, int2 fold,
                              __read_only image2d_t matrix, int column)
{
    float4 sum = 0.0f;
    for (int row = 0; row < get_image_height(matrix); row += 4) {
        const float4 value = read_pixel(vectors, pixel_at(step, element, row / 4, fold));
        sum = mad(value.x, read_pixel(matrix, (int2)(column, row)), sum);
        sum = mad(value.y, read_pixel(matrix, (int2)(column, row + 1)), sum);
        sum = mad(value.z, read_pixel(matrix, (int2)(column, row + 2)), sum);
        sum = mad(value.w, read_pixel(matrix, (int2)(column, row + 3)), sum);
    }
    return sum;
}

// Work item (group, step, element) computes four gate values from the input alone. The bias may be null.
__kernel void lstm_x_transform(__read_only image2d_t x, __read_only image2d_t w_xc, __global const float* b_c,
                               __write_only image2d_t w_xc_x, short num_time_steps, short num_batch)
{
    const int group = get_global_id(0);
    const int step = get_global_id(1);
    const int element = get_global_id(2);
    const float4 sum = multiply(x, element, step, fold_of(x, num_time_steps, num_batch), w_xc, group);
    write_pixel(w_xc_x, in_sequence(w_xc_x, element, step, group), b_c ? sum + vload4(group, b_c) : sum);
}

#define GATE_PARAMETERS                                                                                                \
    __read_only image2d_t w_xc_x, __read_only image2d_t w_hc, __write_only image2d_t gates, short time_step,           \
        short num_time_steps, short num_batch, __read_only image2d_t h_0_input, short has_initial_state,               \
        short skip_activations
#define GATE_ARGUMENTS                                                                                                 \
    w_xc_x, w_hc, gates, time_step, num_time_steps, num_batch, h_0_input, has_initial_state, skip_activations

// Work item (group, 0, element) completes four gate values of one step. At step 0 h_in holds an earlier execution's
// outputs, and is not read.
static inline void compute_gates(__read_only image2d_t h_in, bool carry, GATE_PARAMETERS)
{
    const int group = get_global_id(0);
    const int element = get_global_id(2);
    float4 sum = read_pixel(w_xc_x, in_sequence(w_xc_x, element, time_step, group));
    if (carry && time_step > 0)
        sum += multiply(h_in, element, time_step - 1, fold_of(h_in, num_time_steps, num_batch), w_hc, group);
    else if (carry && has_initial_state)
        sum += multiply(h_0_input, element, 0, fold_of(h_0_input, 1, num_batch), w_hc, group);

    const int gate = group / ((int)get_global_size(0) / NUM_GATES);
    write_pixel(gates, in_state(gates, element, group), skip_activations ? sum : activate_gate(sum, gate));
}

__kernel void lstm_gate(__read_only image2d_t h_in, GATE_PARAMETERS)
{
    compute_gates(h_in, true, GATE_ARGUMENTS);
}

__kernel void lstm_gate_with_continuation(__read_only image2d_t h_in, __read_only image2d_t continuation,
                                          GATE_PARAMETERS)
{
    compute_gates(h_in, continues(continuation, get_global_id(2), time_step, num_batch), GATE_ARGUMENTS);
}
