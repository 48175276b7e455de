// Transposed convolutions with square windows. Tap k of input i lands on output i * stride - padding + k, so an output
// gathers from a few consecutive inputs, with taps that fall by the stride from one to the next. Inputs that do not
// exist are read as zeros. DeconvolutionKernels.h describes the filters.
#define COLUMNS 5
#include "DnnRuntime/kernels/convolution/Accumulate.clh"

#define FILTER_PARAMETERS                                                                                              \
    __read_only image2d_t input, short packedInputChannels, short packedOutputChannels, __read_only image2d_t weights, \
        __global const float *biases, short filterSize, __write_only image2d_t output, short padding, short stride
#define EXTENT_PARAMETERS short alignment, short numOutputColumns, short numOutputRows

// The first input that reaches an output: (output + alignment) / stride, rounded down. The half keeps the product
// clear of whole numbers.
INLINE int first_input(int output, int alignment, float strideReciprocal)
{
    return (int)floor(((float)(output + alignment) + 0.5f) * strideReciprocal);
}

// One work item computes one output slice for five columns of one row. They lie a stride apart, so they take the same
// taps from consecutive inputs. The range is (slices, stride * blocks of 5 * stride columns, rows), or larger.
#define DEFINE_DECONVOLUTION(name, numTaps)                                                                            \
    __kernel void name(FILTER_PARAMETERS, float strideReciprocal, EXTENT_PARAMETERS)                                   \
    {                                                                                                                  \
        const int slice = get_global_id(0);                                                                            \
        const int column = (int)get_global_id(1) / stride * stride * COLUMNS + (int)get_global_id(1) % stride;         \
        const int row = get_global_id(2);                                                                              \
        if (column >= numOutputColumns || row >= numOutputRows)                                                        \
            return;                                                                                                    \
                                                                                                                       \
        const int left = first_input(column, alignment, strideReciprocal);                                             \
        const int top = first_input(row, alignment, strideReciprocal);                                                 \
        const int kx = column + padding - left * stride;                                                               \
        const int ky = row + padding - top * stride;                                                                   \
        float4 sums[COLUMNS];                                                                                          \
        FOR_EACH_COLUMN(i) sums[i] = 0.0f;                                                                             \
        for (int y = 0; y < numTaps(ky); ++y) {                                                                        \
            for (int inputSlice = 0; inputSlice < packedInputChannels; ++inputSlice) {                                 \
                const Run pixels = {left * packedInputChannels + inputSlice, top + y, packedInputChannels};            \
                const Run taps = {((ky - y * stride) * filterSize + kx) * PIXELS_PER_TAP,                              \
                                  slice * packedInputChannels + inputSlice, -stride * PIXELS_PER_TAP};                 \
                slide(sums, input, pixels, weights, taps, numTaps(kx));                                                \
            }                                                                                                          \
        }                                                                                                              \
                                                                                                                       \
        FOR_EACH_COLUMN(i)                                                                                             \
        {                                                                                                              \
            const int x = column + i * stride;                                                                         \
            if (x < numOutputColumns)                                                                                  \
                write_pixel(output, (int2)(x * packedOutputChannels + slice, row), sums[i] + vload4(slice, biases));   \
        }                                                                                                              \
    }

#define taps_down_from(k) (((k) + stride) / stride)
#define single_tap(k) 1
DEFINE_DECONVOLUTION(deconvolution_overlapping, taps_down_from)
DEFINE_DECONVOLUTION(deconvolution_non_overlapping, single_tap)

// One work item computes one pixel; the range is (slices, columns, rows). The filter is turned by 180 degrees, and
// `startPositions` has the first input that reaches each column or row.
__kernel void deconvolution_depthwise_overlapping(__read_only image2d_t input, __read_only image2d_t weights,
                                                  __global const float* biases, __write_only image2d_t output,
                                                  short filterSize, short padding, short stride, short packedDepth,
                                                  short numOutputColumns, short numOutputRows, short numTaps,
                                                  __global const short* startPositions)
{
    const int slice = get_global_id(0);
    const int2 position = (int2)((int)get_global_id(1), (int)get_global_id(2));
    if (position.x >= numOutputColumns || position.y >= numOutputRows)
        return;

    const int2 first = (int2)(startPositions[position.x], startPositions[position.y]);
    const int2 firstTap = filterSize - 1 - (position + (int)padding - first * (int)stride);
    float4 sum = 0.0f;
    for (int y = 0; y < numTaps && firstTap.y + y * stride < filterSize; ++y) {
        for (int x = 0; x < numTaps && firstTap.x + x * stride < filterSize; ++x) {
            const float4 pixel = read_pixel(input, (int2)((first.x + x) * packedDepth + slice, first.y + y));
            sum = mad(
                pixel,
                read_pixel(weights, (int2)((firstTap.x + x * stride) * packedDepth + slice, firstTap.y + y * stride)),
                sum);
        }
    }
    write_pixel(output, (int2)(position.x * packedDepth + slice, position.y), sum + vload4(slice, biases));
}

// One work item computes one channel of one position; the range is (padded channels, columns, rows). The local size
// along the channels is 4, and those four meet in local memory to make a pixel.
__kernel void deconvolution_by_group_overlapping(FILTER_PARAMETERS, EXTENT_PARAMETERS, short numOfGroups,
                                                 short numOutputChannelsPerGroup, short maxPackedChannelsForAnyGroup,
                                                 __global const ushort* packedInputChannelOffsetPerGroup,
                                                 __global const ushort* numPackedInputChannelsPerGroup,
                                                 __local float* outputScratch)
{
    const int channel = get_global_id(0);
    const int column = get_global_id(1);
    const int row = get_global_id(2);
    const int group = channel / numOutputChannelsPerGroup;

    float result = 0.0f;
    if (group < numOfGroups) {
        float4 products = 0.0f;
        for (int ky = (row + padding) % stride; ky < filterSize; ky += stride) {
            for (int kx = (column + padding) % stride; kx < filterSize; kx += stride) {
                const int x =
                    (column + padding - kx) / stride * packedInputChannels + packedInputChannelOffsetPerGroup[group];
                const int y = (row + padding - ky) / stride;
                for (int i = 0; i < numPackedInputChannelsPerGroup[group]; ++i) {
                    // A pixel may hold channels of other groups too. Their weights are zero, but they may be infinite.
                    const float4 tap =
                        read_pixel(weights, (int2)((ky * filterSize + kx) * maxPackedChannelsForAnyGroup + i, channel));
                    products = select(mad(read_pixel(input, (int2)(x + i, y)), tap, products), products, tap == 0.0f);
                }
            }
        }
        result = (products.x + products.y) + (products.z + products.w) + biases[channel];
    }

    const int pixel = get_local_id(2) * get_local_size(1) + get_local_id(1);
    outputScratch[4 * pixel + get_local_id(0)] = result;
    barrier(CLK_LOCAL_MEM_FENCE);
    if (get_local_id(0) == 0 && column < numOutputColumns && row < numOutputRows)
        write_pixel(output, (int2)(column * packedOutputChannels + channel / 4, row), vload4(pixel, outputScratch));
}
