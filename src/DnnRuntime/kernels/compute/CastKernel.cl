#include "DnnRuntime/kernels/Common.clh"

#define read_float read_imagef
#define read_half read_imagef
#define read_int read_imagei
#define write_float write_imagef
#define write_half write_imagef
#define write_int write_imagei

// One work item converts one pixel. Both images have the same layout.
#define DEFINE_CAST(From, To)                                                                                          \
    __kernel void cast_##From##_##To(__read_only image2d_t input, __write_only image2d_t output)                       \
    {                                                                                                                  \
        const int2 at = own_pixel();                                                                                   \
        write_##To(output, at, convert4_##To(read_##From(input, kSampler, at)));                                       \
    }

DEFINE_CAST(float, half)
DEFINE_CAST(float, int)
DEFINE_CAST(half, float)
DEFINE_CAST(half, int)
DEFINE_CAST(int, float)
DEFINE_CAST(int, half)
