// One work item applies the function to one pixel. Both images have the same layout, folded or not.
#include "DnnRuntime/kernels/Common.clh"

#define DEFINE_UNARY(name, read, function, write)                                                                      \
    __kernel void name(__read_only image2d_t input, __write_only image2d_t output)                                     \
    {                                                                                                                  \
        const int2 at = own_pixel();                                                                                   \
        write(output, at, function(read(input, kSampler, at)));                                                        \
    }

// Half images are read and written as floats, so both names have the same body.
#define DEFINE_FLOAT_AND_HALF(stem, function)                                                                          \
    DEFINE_UNARY(stem##_float, read_imagef, function, write_imagef)                                                    \
    DEFINE_UNARY(stem##_half, read_imagef, function, write_imagef)

#define negate(x) (-(x))
// Through unsigned, so that the lowest int wraps to itself.
#define negate_int(x) as_int4(-as_uint4(x))

// A vector's sine reduces all its arguments in the way that the largest needs, which in some libraries ruins the small
// ones; and a padding channel may hold an infinity.
static inline float4 sin_of_each(float4 x)
{
    return (float4)(sin(x.x), sin(x.y), sin(x.z), sin(x.w));
}

DEFINE_FLOAT_AND_HALF(elementwiseunaryop_sqrt, sqrt)
DEFINE_FLOAT_AND_HALF(elementwiseunaryop_neg, negate)
DEFINE_FLOAT_AND_HALF(elementwiseunaryop_rsqrt, rsqrt)
DEFINE_FLOAT_AND_HALF(elementwiseunaryop_exp, exp)
DEFINE_FLOAT_AND_HALF(elementwiseunaryop_floor, floor)
DEFINE_FLOAT_AND_HALF(elementwiseunaryop_sin, sin_of_each)
DEFINE_FLOAT_AND_HALF(elementwiseunaryop_log, log)
DEFINE_FLOAT_AND_HALF(elementwiseunaryop_fabs, fabs)
DEFINE_UNARY(elementwiseunaryop_neg_int, read_imagei, negate_int, write_imagei)
DEFINE_UNARY(elementwise_exp, read_imagef, exp, write_imagef)
