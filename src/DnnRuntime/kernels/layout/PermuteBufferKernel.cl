// One work item writes one element. Both buffers are packed and row-major, with sizes si and so; output axis k is input
// axis pk.

// A tensor of lower rank is one of rank 4 whose leading sizes are 1. Its first size matters to no stride.
static inline void permute(__global const float* input, __global float* output, int4 si, int4 so, int4 order, int4 at)
{
    const size_t strides[4] = {(size_t)si.y * si.z * si.w, (size_t)si.z * si.w, si.w, 1};
    const size_t from =
        at.x * strides[order.x] + at.y * strides[order.y] + at.z * strides[order.z] + at.w * strides[order.w];
    output[(((size_t)at.x * so.y + at.y) * so.z + at.z) * so.w + at.w] = input[from];
}

// The range is (so3, so2, so0 * so1).
__kernel void permute_buffer_4d(__global const float* input, __global float* output, int si0, int si1, int si2, int si3,
                                int so0, int so1, int so2, int so3, int p0, int p1, int p2, int p3)
{
    const int outer = get_global_id(2);
    const int4 at = (int4)(outer / so1, outer % so1, (int)get_global_id(1), (int)get_global_id(0));
    permute(input, output, (int4)(si0, si1, si2, si3), (int4)(so0, so1, so2, so3), (int4)(p0, p1, p2, p3), at);
}

// The range is (so2, so1, so0).
__kernel void permute_buffer_3d(__global const float* input, __global float* output, int si0, int si1, int si2, int so0,
                                int so1, int so2, int p0, int p1, int p2)
{
    const int4 at = (int4)(0, (int)get_global_id(2), (int)get_global_id(1), (int)get_global_id(0));
    permute(input, output, (int4)(1, si0, si1, si2), (int4)(1, so0, so1, so2), (int4)(0, p0 + 1, p1 + 1, p2 + 1), at);
}

// The range is (so1, 1, so0).
__kernel void permute_buffer_2d(__global const float* input, __global float* output, int si0, int si1, int so0, int so1)
{
    output[get_global_id(2) * so1 + get_global_id(0)] = input[get_global_id(0) * si1 + get_global_id(2)];
}
