// Input and output have the same layout, folded or not.
#include "DnnRuntime/kernels/Common.clh"

// One work item scales one position to unit length; the range is (width, height). Zeros stay zeros.
__kernel void l2norm_image(__read_only image2d_t input, short packedDepth, __write_only image2d_t output)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int2 fold = fold_of(input, (int)get_global_size(0), (int)get_global_size(1));

    float4 squares = 0.0f;
    for (int group = 0; group < packedDepth; ++group) {
        const float4 value = read_pixel(input, pixel_at(x, y, group, fold));
        squares = mad(value, value, squares);
    }

    const float sum = squares.x + squares.y + squares.z + squares.w;
    const float inverse = sum == 0.0f ? 0.0f : rsqrt(sum);
    for (int group = 0; group < packedDepth; ++group) {
        const int2 at = pixel_at(x, y, group, fold);
        write_pixel(output, at, read_pixel(input, at) * inverse);
    }
}

#define write_response(at, squares)                                                                                    \
    write_pixel(output, at, activate(read_pixel(input, at) / pow(k + alpha * (squares), (float4)(beta))))

// The square of `value` for each of four channels that is within `reach` of it, else zero.
static inline float4 square_within(float value, int4 distance, int reach)
{
    return select((float4)(0.0f), (float4)(value * value), abs(distance) <= (uint4)(reach));
}

// One work item normalises one pixel by the channels up to `unpackedOffset` away, which lie in the groups up to
// `packedOffset` + 1 away; the range is (channel groups, width, height).
__kernel void cmrn(short unpackedOffset, short packedOffset, float k, float alpha, float beta, short numPackedCh,
                   __read_only image2d_t input, __write_only image2d_t output, ACTIVATION_PARAMETERS(short))
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);
    const int2 fold = fold_of(input, (int)get_global_size(1), (int)get_global_size(2));

    float4 squares = 0.0f;
    const int last = min(group + packedOffset + 1, numPackedCh - 1);
    for (int other = max(group - packedOffset - 1, 0); other <= last; ++other) {
        const float4 value = read_pixel(input, pixel_at(x, y, other, fold));
        const int4 distance = (int4)(4 * (other - group)) - (int4)(0, 1, 2, 3);
        squares += square_within(value.x, distance, unpackedOffset);
        squares += square_within(value.y, distance + 1, unpackedOffset);
        squares += square_within(value.z, distance + 2, unpackedOffset);
        squares += square_within(value.w, distance + 3, unpackedOffset);
    }
    const int2 at = pixel_at(x, y, group, fold);
    write_response(at, squares);
}

// One work item normalises one pixel by a square of positions, cut off at the edges; the range is that of cmrn.
__kernel void lrn(short windowStartOffset, short windowSize, float k, float alpha, float beta, short numPackedCh,
                  __read_only image2d_t input, __write_only image2d_t output, ACTIVATION_PARAMETERS(short))
{
    const int group = get_global_id(0);
    const int2 position = (int2)((int)get_global_id(1), (int)get_global_id(2));
    const int2 extent = (int2)((int)get_global_size(1), (int)get_global_size(2));
    const int2 fold = fold_of(input, extent.x, extent.y);
    const int2 begin = max(position - (int)windowStartOffset, 0);
    const int2 end = min(position - (int)windowStartOffset + (int)windowSize, extent);

    float4 squares = 0.0f;
    for (int y = begin.y; y < end.y; ++y) {
        for (int x = begin.x; x < end.x; ++x) {
            const float4 value = read_pixel(input, pixel_at(x, y, group, fold));
            squares = mad(value, value, squares);
        }
    }
    const int2 at = pixel_at(position.x, position.y, group, fold);
    write_response(at, squares);
}
