#include "DnnRuntime/kernels/Common.clh"

// One work item (group, x, y) makes one output pixel from two neighbouring groups of the same input position. Neither
// image is folded; the depths count groups.
__kernel void crop_nonmultiple_4_channels(__read_only image2d_t input, __write_only image2d_t output, short srcDepth,
                                          short packedSrcDepthOffset, short unpackedSrcDepthOffsetMod4,
                                          short outputHeight, short outputWidth, short outputDepth)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);

    const int first = packedSrcDepthOffset + group;
    const float4 low = first < srcDepth ? read_pixel(input, (int2)(x * srcDepth + first, y)) : 0.0f;
    const float4 high = first + 1 < srcDepth ? read_pixel(input, (int2)(x * srcDepth + first + 1, y)) : 0.0f;
    const uint4 lanes = (uint4)(0, 1, 2, 3) + (uint)unpackedSrcDepthOffsetMod4;
    write_pixel(output, (int2)(x * outputDepth + group, y), shuffle2(low, high, lanes));
}
