#include "DnnRuntime/kernels/Common.clh"

// One work item (channel, x, y) writes every copy of one input element; that of channel 0 also zeroes the padding
// channels of the positions it visits. Both tensors are rows of positions, `depth` elements each, `rowPitch` apart.
#define DEFINE_TILE(T)                                                                                                 \
    __kernel void tile_##T(__global const T* input, short inputRowPitch, short inputDepth, __global T* output,         \
                           short outputRowPitch, short outputDepth, short multipleZ, short strideZ, short multipleX,   \
                           short strideX, short multipleY)                                                             \
    {                                                                                                                  \
        const int channel = get_global_id(0);                                                                          \
        const int x = get_global_id(1);                                                                                \
        const int y = get_global_id(2);                                                                                \
        const float value = load_##T(input, y * unpack_extent(inputRowPitch) + x * inputDepth + channel);              \
        const int padding = channel == 0 ? outputDepth - multipleZ * strideZ : 0;                                      \
                                                                                                                       \
        for (int i = 0; i < multipleY; ++i) {                                                                          \
            int at = (y + i * (int)get_global_size(2)) * unpack_extent(outputRowPitch) + x * outputDepth + channel;    \
            for (int j = 0; j < multipleX; ++j, at += strideX) {                                                       \
                for (int k = 0; k < multipleZ; ++k, at += strideZ)                                                     \
                    store_##T(value, output, at);                                                                      \
                store_upto4_##T((float4)(0.0f), output, at, padding);                                                  \
            }                                                                                                          \
        }                                                                                                              \
    }

DEFINE_TILE(float)
DEFINE_TILE(half)
