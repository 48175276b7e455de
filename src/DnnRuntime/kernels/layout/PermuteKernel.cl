// These programs are not told how their images are folded. They work it out from the sizes of the images and the range.
#include "DnnRuntime/kernels/Common.clh"

// One work item (group, x, y) copies one output pixel from position (y, x) of the input.
__kernel void permute_with_channel_lastdim_3d(__read_only image2d_t input, __write_only image2d_t output)
{
    const int2 fold = fold_of(input, (int)get_global_size(2), (int)get_global_size(1));
    const int2 from = pixel_at(get_global_id(2), get_global_id(1), get_global_id(0), fold);
    write_pixel(output, own_position_pixel(output), read_pixel(input, from));
}

static inline float component(float4 pixel, int index)
{
    const float2 pair = index & 2 ? pixel.hi : pixel.lo;
    return index & 1 ? pair.y : pair.x;
}

// Makes one output pixel of channel get_global_id(0) of four input positions, `first` and then each a `step` further.
// Positions past the input's end lie outside its image, so the padding channels become zero.
#define PACK_POSITIONS(first, step, inputFold)                                                                         \
    do {                                                                                                               \
        const int channel = get_global_id(0);                                                                          \
        const int2 from = pixel_at((first).x, (first).y, channel / 4, inputFold);                                      \
        const int2 next = (step) * (inputFold);                                                                        \
        const float4 packed =                                                                                          \
            (float4)(component(read_pixel(input, from), channel), component(read_pixel(input, from + next), channel),  \
                     component(read_pixel(input, from + 2 * next), channel),                                           \
                     component(read_pixel(input, from + 3 * next), channel));                                          \
        const int2 outputFold =                                                                                        \
            fold_of(output, (int)get_global_size(outputWidthGlobalIdx), (int)get_global_size(outputHeightGlobalIdx));  \
        const int2 to = pixel_at(get_global_id(outputWidthGlobalIdx), get_global_id(outputHeightGlobalIdx),            \
                                 get_global_id(outputChannelGlobalIdx), outputFold);                                   \
        write_pixel(output, to, packed);                                                                               \
    } while (0)

// One work item (channel, four columns, row) of the input writes one output pixel.
__kernel void permute_with_width_lastdim_3d(__read_only image2d_t input, __write_only image2d_t output,
                                            int srcPackedChannelLen, int outputChannelGlobalIdx,
                                            int outputWidthGlobalIdx, int outputHeightGlobalIdx)
{
    const int rows = get_image_height(input) / (int)get_global_size(2);
    const int2 fold = (int2)((srcPackedChannelLen + rows - 1) / rows, rows);
    const int2 first = (int2)(4 * (int)get_global_id(1), (int)get_global_id(2));
    PACK_POSITIONS(first, (int2)(1, 0), fold);
}

// One work item (channel, four rows, column) of the input writes one output pixel.
__kernel void permute_with_height_lastdim_3d(__read_only image2d_t input, __write_only image2d_t output,
                                             int srcPackedChannelLen, int outputChannelGlobalIdx,
                                             int outputWidthGlobalIdx, int outputHeightGlobalIdx)
{
    // Each fold doubles the rows of a position.
    int2 fold = (int2)(get_image_width(input) / (int)get_global_size(2), 1);
    while (fold.x * fold.y < srcPackedChannelLen)
        fold.y *= 2;
    const int2 first = (int2)((int)get_global_id(2), 4 * (int)get_global_id(1));
    PACK_POSITIONS(first, (int2)(0, 1), fold);
}
