#include "DnnRuntime/kernels/Common.clh"

#define COLUMNS 4

// Work item (0, i, y) scores the placements at row y and columns 4i to 4i + 3. A score is the first channel of its
// pixel. Neither input is folded, and both have zeros in their padding channels.
__kernel void cross_correlation(__read_only image2d_t input, __read_only image2d_t filter,
                                __write_only image2d_t output, short packedDepth)
{
    const int x = COLUMNS * get_global_id(1);
    const int y = get_global_id(2);

    // A row of the filter lies over consecutive pixels of the input.
    float4 sums[COLUMNS] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int row = 0; row < get_image_height(filter); ++row) {
        for (int pixel = 0; pixel < get_image_width(filter); ++pixel) {
            const float4 weights = read_pixel(filter, (int2)(pixel, row));
            for (int i = 0; i < COLUMNS; ++i)
                sums[i] = mad(read_pixel(input, (int2)((x + i) * packedDepth + pixel, y + row)), weights, sums[i]);
        }
    }

    for (int i = 0; i < COLUMNS && x + i < get_image_width(output); ++i)
        write_pixel(output, (int2)(x + i, y),
                    (float4)(sums[i].x + sums[i].y + sums[i].z + sums[i].w, 0.0f, 0.0f, 0.0f));
}
