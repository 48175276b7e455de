// A BTF image is laid out like any other, with the batch as its height and the time steps as its width.
#include "DnnRuntime/kernels/Common.clh"

#define own_row(steps) ((int)(get_global_id(2) * (steps) + get_global_id(1)))
#define own_step(image, steps)                                                                                         \
    pixel_at(get_global_id(1), get_global_id(2), get_global_id(0), fold_of(image, steps, (int)get_global_size(2)))

// Work item (group, time step, batch element) moves four features between the image and a packed buffer.
#define DEFINE_BUFFER_KERNELS(T)                                                                                       \
    __kernel void buffer_to_btf_##T(__global const T* input, __write_only image2d_t output, short naturalDepth,        \
                                    short numTimeSteps)                                                                \
    {                                                                                                                  \
        const int first = 4 * get_global_id(0);                                                                        \
        write_pixel(output, own_step(output, numTimeSteps),                                                            \
                    load_upto4_##T(input, own_row(numTimeSteps) * naturalDepth + first, naturalDepth - first));        \
    }                                                                                                                  \
    __kernel void btf_to_buffer_##T(__read_only image2d_t input, __global T* output, short naturalDepth,               \
                                    short numTimeSteps)                                                                \
    {                                                                                                                  \
        const int first = 4 * get_global_id(0);                                                                        \
        store_upto4_##T(read_pixel(input, own_step(input, numTimeSteps)), output,                                      \
                        own_row(numTimeSteps) * naturalDepth + first, naturalDepth - first);                           \
    }

DEFINE_BUFFER_KERNELS(float)
DEFINE_BUFFER_KERNELS(half)

// Work item (group, batch element) moves one pixel of a matrix between a column of positions and a row of them.
#define in_column(image) pixel_at(0, get_global_id(1), get_global_id(0), fold_of(image, 1, (int)get_global_size(1)))
#define in_row(image) pixel_at(get_global_id(1), 0, get_global_id(0), fold_of(image, (int)get_global_size(1), 1))

__kernel void btf_2d_to_nhwc_image(__read_only image2d_t input, __write_only image2d_t output, short packedDepth)
{
    write_pixel(output, in_row(output), read_pixel(input, in_column(input)));
}

__kernel void nhwc_image_to_btf_2d(__read_only image2d_t input, __write_only image2d_t output, short packedDepth)
{
    write_pixel(output, in_column(output), read_pixel(input, in_row(input)));
}

// The work item's pixel in row `element` of a matrix whose image is `width` wide. The batch size is not known here, so
// the fold is found as the host found it: by halving the groups until they fit.
static inline int2 in_matrix_row(int element, int width)
{
    int rows = 1;
    for (int groups = get_global_size(0); groups > width; groups = (groups + 1) / 2)
        rows *= 2;
    return pixel_at(0, element, get_global_id(0), (int2)(width, rows));
}

// One work item moves one pixel between a vector and row `batchElt` of the matrix.
__kernel void concat_feature_to_btf_2d(__read_only image2d_t input, __write_only image2d_t output, int batchElt)
{
    const int group = get_global_id(0);
    write_pixel(output, in_matrix_row(batchElt, get_image_width(output)),
                read_pixel(input, vector_pixel(input, group)));
}

__kernel void split_btf_2d_to_feature(__read_only image2d_t input, __write_only image2d_t output, int batchElt)
{
    const int group = get_global_id(0);
    write_pixel(output, vector_pixel(output, group),
                read_pixel(input, in_matrix_row(batchElt, get_image_width(input))));
}
