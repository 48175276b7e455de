// One work item combines one pixel of each operand. All three images have the same layout, folded or not.
#include "DnnRuntime/kernels/Common.clh"

#define OPERANDS __read_only image2d_t a, __read_only image2d_t b, __write_only image2d_t output

#define COMBINE(result)                                                                                                \
    const int2 at = own_pixel();                                                                                       \
    const float4 x = read_pixel(a, at);                                                                                \
    const float4 y = read_pixel(b, at);                                                                                \
    write_pixel(output, at, result)

__kernel void elementwise_sum(OPERANDS, float coeffA, float coeffB)
{
    COMBINE(coeffA * x + coeffB * y);
}

#define DEFINE_PAIRWISE(name, result)                                                                                  \
    __kernel void elementwise_##name(OPERANDS)                                                                         \
    {                                                                                                                  \
        COMBINE(result);                                                                                               \
    }

DEFINE_PAIRWISE(sub, x - y)
DEFINE_PAIRWISE(product, (x * y))
DEFINE_PAIRWISE(max, fmax(x, y))
DEFINE_PAIRWISE(min, fmin(x, y))
