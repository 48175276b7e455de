// One work item writes one element of a packed buffer. An index outside its axis reads nothing and gives zero: as an
// unsigned number, a negative one is too large as well.

// The data is (outer, axis, slice), and work item (s, j, o) copies element s of slice index[j] of outer position o.
__kernel void gather_batch(__global const float* input, __global float* output, __global const int* index,
                           uint sliceSize, uint inputOuterSliceSize, uint outputOuterSliceSize)
{
    const uint element = get_global_id(0);
    const uint position = get_global_id(1);
    const uint outer = get_global_id(2);
    const uint slice = as_uint(index[position]);
    const bool inside = slice < inputOuterSliceSize / sliceSize;
    output[outer * outputOuterSliceSize + position * sliceSize + element] =
        inside ? input[outer * inputOuterSliceSize + slice * sliceSize + element] : 0.0f;
}

// The data is (feature, height, width), the range is the output's dimensions in reverse, and `axis` counts like it.
__kernel void gather_batchsz(__global const float* input, __global float* output, __global const int* index, uint axis,
                             uint width, uint height, uint feature)
{
    uint from[3] = {get_global_id(0), get_global_id(1), get_global_id(2)};
    const size_t to = (from[2] * get_global_size(1) + from[1]) * get_global_size(0) + from[0];
    from[axis] = as_uint(index[from[axis]]);
    const bool inside = from[0] < width && from[1] < height && from[2] < feature;
    output[to] = inside ? input[(from[2] * height + from[1]) * width + from[0]] : 0.0f;
}
