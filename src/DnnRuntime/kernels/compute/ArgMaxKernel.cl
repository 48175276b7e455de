// A value takes the lead only if it is strictly better, so of equal values the first wins.
#include "DnnRuntime/kernels/Common.clh"

#define argreduce_min_beats(a, b) ((a) < (b))
#define argreduce_max_beats(a, b) ((a) > (b))

// The image kernels carry a pixel as its bits, so that they compare integers as exactly as floats.
#define read_bits(image, at) (holds_ints(image) ? read_imagei(image, kSampler, at) : as_int4(read_pixel(image, at)))
#define write_bits(image, at, bits)                                                                                    \
    (holds_ints(image) ? write_imagei(image, at, bits) : write_pixel(image, at, as_float4(bits)))
#define bits_beat(op, a, b) (holds_ints(input) ? op##_beats(a, b) : op##_beats(as_float4(a), as_float4(b)))

// One work item scans the real channels of one position, in the buffer behind the image; the range is (width, height).
// The results of the rows lie side by side, `width` elements apart.
#define DEFINE_CHANNEL_SCAN(op, T)                                                                                     \
    __kernel void op##_channel_##T(__global const T* input, __global int* output, short axisPaddedSize, short width,   \
                                   short inRowPitch, short outRowPitch, short axisSize)                                \
    {                                                                                                                  \
        const size_t x = get_global_id(0);                                                                             \
        const size_t y = get_global_id(1);                                                                             \
        input += y * unpack_extent(inRowPitch) + x * unpack_extent(axisPaddedSize);                                    \
        float best = load_##T(input, 0);                                                                               \
        int index = 0;                                                                                                 \
        for (int i = 1; i < unpack_extent(axisSize); ++i) {                                                            \
            const float value = load_##T(input, i);                                                                    \
            if (op##_beats(value, best)) {                                                                             \
                best = value;                                                                                          \
                index = i;                                                                                             \
            }                                                                                                          \
        }                                                                                                              \
        output[y * unpack_extent(width) + x] = index;                                                                  \
    }

// One work item scans one channel group along a row or a column; the range is (channel groups, width, height), with 1
// for the scanned axis, along which (dx, dy) points. The other axis is the output's width. Either image may be folded.
#define DEFINE_SPATIAL_SCAN(op, axis, dx, dy)                                                                          \
    __kernel void op##_##axis(__read_only image2d_t input, __write_only image2d_t output, short axisSize)              \
    {                                                                                                                  \
        const int group = get_global_id(0);                                                                            \
        const int line = get_global_id(1) + get_global_id(2);                                                          \
        const int lines = get_global_size(1) * get_global_size(2);                                                     \
        const int2 fold = fold_of(input, dx * axisSize + dy * lines, dy * axisSize + dx * lines);                      \
        const int2 start = pixel_at(dy * line, dx * line, group, fold);                                                \
        int4 best = read_bits(input, start);                                                                           \
        int4 index = 0;                                                                                                \
        for (int i = 1; i < axisSize; ++i) {                                                                           \
            const int4 value = read_bits(input, start + (int2)(dx * i, dy * i) * fold);                                \
            const int4 leads = bits_beat(op, value, best);                                                             \
            best = select(best, value, leads);                                                                         \
            index = select(index, (int4)(i), leads);                                                                   \
        }                                                                                                              \
        write_imagei(output, pixel_at(line, 0, group, fold_of(output, lines, 1)), index);                              \
    }

// One work item holds one pixel of element `batch` against the best so far; the range is (channel groups, width,
// height) and all five images have one layout. Element 0 always leads: no start value is worse than an infinity.
#define DEFINE_BATCH_STEP(op)                                                                                          \
    __kernel void op##_batch(__read_only image2d_t input, __read_only image2d_t prevBatchValues,                       \
                             __read_only image2d_t prevBatchIndices, __write_only image2d_t output,                    \
                             __write_only image2d_t outputVal, short batch, short axisSize)                            \
    {                                                                                                                  \
        const int2 fold = fold_of(input, (int)get_global_size(1), (int)get_global_size(2));                            \
        const int2 at = pixel_at(get_global_id(1), get_global_id(2), get_global_id(0), fold);                          \
        const int4 value = read_bits(input, at);                                                                       \
        const int4 best = read_bits(prevBatchValues, at);                                                              \
        const int4 leads = batch == 0 ? (int4)(-1) : bits_beat(op, value, best);                                       \
        write_imagei(output, at, select(read_imagei(prevBatchIndices, kSampler, at), (int4)(batch), leads));           \
        write_bits(outputVal, at, select(best, value, leads));                                                         \
    }

#define DEFINE_ARGREDUCE(op)                                                                                           \
    DEFINE_CHANNEL_SCAN(op, float)                                                                                     \
    DEFINE_CHANNEL_SCAN(op, half)                                                                                      \
    DEFINE_SPATIAL_SCAN(op, width, 1, 0)                                                                               \
    DEFINE_SPATIAL_SCAN(op, height, 0, 1)                                                                              \
    DEFINE_BATCH_STEP(op)

DEFINE_ARGREDUCE(argreduce_min)
DEFINE_ARGREDUCE(argreduce_max)
