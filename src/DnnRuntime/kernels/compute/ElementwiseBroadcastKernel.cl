// Work item (channel, x, y) computes one element. Each tensor is linear memory of type T, a buffer or the one behind an
// unfolded image: element (y, x, channel) lies at y * rowPitch + x * depth + channel.
#include "DnnRuntime/kernels/Common.clh"

// An axis's broadcast code names the operand that is repeated along it, if any.
#define REPEAT_LHS 1
#define REPEAT_RHS 2

static inline int element_index(int channel, int x, int y, short depth, short rowPitch)
{
    // An image output has padding channels that a buffer operand lacks.
    return y * unpack_extent(rowPitch) + x * unpack_extent(depth) + min(channel, unpack_extent(depth) - 1);
}

#define load_operand(data, depth, rowPitch, repeated)                                                                  \
    PASTE(load_, T)                                                                                                    \
    (data, element_index(broadcastZ == repeated ? 0 : channel, broadcastX == repeated ? 0 : x,                         \
                         broadcastY == repeated ? 0 : y, depth, rowPitch))

#define DEFINE_BROADCAST(name, result)                                                                                 \
    __kernel void PASTE(broadcast_##name##_, T)(__global const T* lhs, short lhsDepth, short lhsRowPitch,              \
                                                __global const T* rhs, short rhsDepth, short rhsRowPitch,              \
                                                __global T* output, short outputDepth, short outputRowPitch,           \
                                                char broadcastZ, char broadcastX, char broadcastY)                     \
    {                                                                                                                  \
        const int channel = get_global_id(0);                                                                          \
        const int x = get_global_id(1);                                                                                \
        const int y = get_global_id(2);                                                                                \
        const float a = load_operand(lhs, lhsDepth, lhsRowPitch, REPEAT_LHS);                                          \
        const float b = load_operand(rhs, rhsDepth, rhsRowPitch, REPEAT_RHS);                                          \
        PASTE(store_, T)                                                                                               \
        (result, output, y * unpack_extent(outputRowPitch) + x * unpack_extent(outputDepth) + channel);                \
    }

DEFINE_BROADCAST(add, a + b)
DEFINE_BROADCAST(sub, a - b)
DEFINE_BROADCAST(mul, (a * b))
DEFINE_BROADCAST(div, a / b)
DEFINE_BROADCAST(max, fmax(a, b))
DEFINE_BROADCAST(min, fmin(a, b))
DEFINE_BROADCAST(prelu, a >= 0.0f ? a : a * b)
