#include "DnnRuntime/kernels/Common.clh"

// One work item converts four elements, or the fewer that are left at the end.
#define DEFINE_CAST(From, To)                                                                                          \
    __kernel void cast_buffer_##From##_##To(__global const From* input, __global To* output, int total_size)           \
    {                                                                                                                  \
        const int first = 4 * get_global_id(0);                                                                        \
        const int count = total_size - first;                                                                          \
        store_upto4_##To(convert4_##To(load_upto4_##From(input, first, count)), output, first, count);                 \
    }

#define DEFINE_CASTS_FROM(From) DEFINE_CAST(From, float) DEFINE_CAST(From, half) DEFINE_CAST(From, int)

DEFINE_CASTS_FROM(float)
DEFINE_CASTS_FROM(half)
DEFINE_CASTS_FROM(int)
