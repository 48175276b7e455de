#include "DnnRuntime/kernels/Common.clh"

// Work item (group, x, y) copies one pixel to its place in the vector.
__kernel void flatten(__read_only image2d_t input, __write_only image2d_t output)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);
    const int width = get_global_size(1);
    const int2 from = pixel_at(x, y, group, fold_of(input, width, (int)get_global_size(2)));
    const int index = (y * width + x) * get_global_size(0) + group;
    write_pixel(output, vector_pixel(output, index), read_pixel(input, from));
}

// The range is the fold of one position. A work item copies its channel group of every position of the batch element,
// which is a single position if the vector is no longer than that, and otherwise a row of them.
__kernel void flatten_batch(__read_only image2d_t input, __write_only image2d_t output, int batchElement,
                            int outputPackedWidth)
{
    const int2 fold = (int2)((int)get_global_size(0), (int)get_global_size(1));
    const int width = get_image_width(input) / fold.x;
    const int positions = outputPackedWidth <= fold.x * fold.y ? 1 : width;
    const int groups = outputPackedWidth / positions;
    const int group = get_global_id(1) * fold.x + get_global_id(0);
    if (group >= groups)
        return;

    for (int i = 0; i < positions; ++i) {
        const int position = batchElement * positions + i;
        const int2 from = pixel_at(position % width, position / width, group, fold);
        write_pixel(output, vector_pixel(output, i * groups + group), read_pixel(input, from));
    }
}
