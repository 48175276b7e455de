// One work item (z, x, y) copies one element. The input is a packed (height, inputWidth, inputDepth); the output run
// has the sizes of the range. A stride may be negative or zero.
__kernel void strided_slice(__global const float* input, __global float* output, int outputOffset, int startY,
                            int strideY, int startX, int strideX, int inputWidth, int startZ, int strideZ,
                            int inputDepth)
{
    const int z = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);

    const size_t position = (size_t)(startY + y * strideY) * inputWidth + (startX + x * strideX);
    output[outputOffset + (y * get_global_size(1) + x) * get_global_size(0) + z] =
        input[position * inputDepth + (startZ + z * strideZ)];
}
