// Built for float and for half buffers. Work item (key point, box) serves one heat map.
#include "DnnRuntime/kernels/Common.clh"

// Beyond the border a map is mirrored.
static inline int mirrored(int position, int size)
{
    return position < 0 ? 1 : position >= size ? size - 2 : position;
}

// Finds the first maximum, and keeps it with its position and the 3 x 3 values around it.
__kernel void PASTE(hmk_extract_patches_, storage_t)(__global const storage_t* heatmaps, short num_boxes,
                                                     short heatmap_size, short num_keypoints,
                                                     __global storage_t* patches_output,
                                                     __global storage_t* softmax_output, __global short* max_y_output,
                                                     __global short* max_x_output, char output_softmax)
{
    const int cells = heatmap_size * heatmap_size;
    const int map = get_global_id(1) * num_keypoints + get_global_id(0);
    const int first = get_global_id(1) * cells * num_keypoints + get_global_id(0);
#define heat(cell) load_storage(heatmaps, first + (cell)*num_keypoints)

    int best = 0;
    float maximum = -INFINITY;
    for (int cell = 0; cell < cells; ++cell) {
        const float value = heat(cell);
        if (value > maximum) {
            maximum = value;
            best = cell;
        }
    }
    const int y = best / heatmap_size;
    const int x = best % heatmap_size;
    max_y_output[map] = y;
    max_x_output[map] = x;
    for (int i = 0; i < 9; ++i) {
        const int cell = mirrored(y + i / 3 - 1, heatmap_size) * heatmap_size + mirrored(x + i % 3 - 1, heatmap_size);
        store_storage(heat(cell), patches_output, 9 * map + i);
    }

    float total = 0.0f;
    for (int cell = 0; output_softmax && cell < cells; ++cell)
        total += exp(heat(cell) - maximum);
    store_storage(output_softmax ? 1.0f / total : maximum, softmax_output, map);
#undef heat
}

// Moves the maximum to the peak of the quadratic through its patch, by at most 1.5 cells, and maps it into the box,
// which is taken as at least one unit wide and high.
__kernel void PASTE(hmk_calculate_scores_, storage_t)(__global const storage_t* patches, short num_keypoints,
                                                      short heatmap_size, __read_only image2d_t boxes,
                                                      __global const storage_t* softmax, __global const short* max_y,
                                                      __global const short* max_x, __write_only image2d_t output)
{
    const int2 at = own_pixel();
    const int map = at.y * num_keypoints + at.x;
    float p[3][3];
    for (int i = 0; i < 9; ++i)
        p[i / 3][i % 3] = load_storage(patches, 9 * map + i);

    const float2 slope = (float2)(p[1][2] - p[1][0], p[2][1] - p[0][1]) / 2.0f;
    const float xx = p[1][0] - 2.0f * p[1][1] + p[1][2];
    const float yy = p[0][1] - 2.0f * p[1][1] + p[2][1];
    const float xy = (p[2][2] - p[2][0] - p[0][2] + p[0][0]) / 4.0f;
    const float determinant = xx * yy - xy * xy;

    float2 shift = 0.0f;
    if (fabs(determinant) >= 1e-5f + 1e-5f * xx * yy) {
        shift = (float2)(xy * slope.y - yy * slope.x, xy * slope.x - xx * slope.y) / determinant;
        shift *= 1.5f / fmax(1.5f, fmax(fabs(shift.x), fabs(shift.y)));
    }
    const float curve = xx * shift.x * shift.x + 2.0f * xy * shift.x * shift.y + yy * shift.y * shift.y;
    const float score = p[1][1] + dot(slope, shift) + curve / 2.0f;

    const float4 box = read_pixel(boxes, (int2)(at.y, 0));
    const float2 relative = ((float2)((float)max_x[map], (float)max_y[map]) + shift + 0.5f) / (float)heatmap_size;
    const float2 extent = fmax(box.hi - box.lo, 1.0f);
    write_pixel(output, at, (float4)(box.lo + relative * extent, score, load_storage(softmax, map)));
}
