// The horizontal reduced-reads convolutions. One work item computes one slice of four output channels for COLUMNS
// adjacent columns of one row; the range is (slices of the group, blocks of columns, rows). ConvertWeights.h describes
// the weight image. Padding comes from reads outside the input, which give zeros.
//
// Beside those of Convolution.clh, the defines are:
//   STRIDE_1      the horizontal stride is 1
//   WINDOW_1X1    the window is a single tap
//   DILATION      the window may be dilated
//   DEPTHWISE     each channel has a window of its own
//   RGB           the input is a single slice
//   HCW_INPUT     the input is in the order of HwcToHcwConversionKernel.h, and the output may be
//   SLICES_LAST   the range is (blocks of columns, rows, slices)
#include "DnnRuntime/kernels/convolution/Convolution.clh"

typedef struct {
    int left; // of the first output's window, in input columns
    int top;
    int sizeY;
    int dilationY;
    int firstSlice;
    int numSlices;
    int sliceStep;  // pixels from one input slice to the next
    int columnStep; // and from one input column to the next
    int weightRow;
} Window;

INLINE void convolve(float4* sums, __read_only image2d_t input, __read_only image2d_t weights, Window window, int sizeX,
                     int strideX, int dilationX)
{
    // Taps a stride apart meet the same pixels, one output later. Dilated taps are taken one by one.
    const int period = dilationX == 1 ? strideX : sizeX;
    const int numPhases = period < sizeX ? period : sizeX;
    const int fewestTaps = sizeX / period;
    const int longerPhases = sizeX % period;

    for (int ky = 0; ky < window.sizeY; ++ky) {
        const int y = window.top + ky * window.dilationY;
        if (y < 0 || y >= get_image_height(input))
            continue;
        for (int slice = 0; slice < window.numSlices; ++slice) {
            const int origin = (window.firstSlice + slice) * window.sliceStep;
#ifdef HCW_INPUT
            const int firstTap = (slice * window.sizeY + ky) * sizeX;
#else
            const int firstTap = (ky * window.numSlices + slice) * sizeX;
#endif
            for (int phase = 0; phase < numPhases; ++phase) {
                Run pixels = {origin + (window.left + phase * dilationX) * window.columnStep, y,
                              strideX * window.columnStep};
#ifdef HCW_INPUT
                pixels.end = origin + window.sliceStep;
#endif
                const Run taps = {(firstTap + phase) * PIXELS_PER_TAP, window.weightRow, period * PIXELS_PER_TAP};
                slide(sums, input, pixels, weights, taps, fewestTaps + (phase < longerPhases ? 1 : 0));
            }
        }
    }
}

#ifdef HCW_INPUT
#define INPUT_ORDER_PARAMETERS , HCW_PARAMETERS
#else
#define INPUT_ORDER_PARAMETERS
#endif
#ifdef DILATION
#define DILATION_PARAMETERS , short dilationX, short dilationY
#else
#define DILATION_PARAMETERS
#endif

__kernel void KERNEL_NAME(__read_only image2d_t input, CHANNEL_PARAMETERS,
                          __read_only image2d_t weights INPUT_ORDER_PARAMETERS, WINDOW_PARAMETERS,
                          PLACEMENT_PARAMETERS DILATION_PARAMETERS FUSED_PARAMETERS, short numOutputColumns)
{
#ifdef SLICES_LAST
    const int sliceAxis = 2;
#else
    const int sliceAxis = 0;
#endif
    const int sliceInGroup = get_global_id(sliceAxis);
    const int column = COLUMNS * get_global_id((sliceAxis + 1) % 3);
    const int row = get_global_id((sliceAxis + 2) % 3);
    const int slice = packedOuputChannelOffset + sliceInGroup;
#ifndef GROUPS
    const int totalNumPackedOutputChannels = get_global_size(sliceAxis);
#endif
#ifndef DILATION
    int dilationX = 1;
    int dilationY = 1;
#endif
#ifdef STRIDE_1
    strideX = 1;
#endif
#ifdef WINDOW_1X1
    filterSizeX = filterSizeY = 1;
#endif

    Window window = {.left = column * strideX - paddingX,
                     .top = row * strideY - paddingY,
                     .sizeY = filterSizeY,
                     .dilationY = dilationY,
                     .firstSlice = startPackedInputChannel,
                     .numSlices = numPackedInputChannelsForGroup,
                     .sliceStep = 1,
                     .columnStep = totalNumPackedInputChannels,
                     .weightRow = sliceInGroup};
#if defined(DEPTHWISE)
    window.firstSlice = slice;
    window.numSlices = 1;
#elif defined(RGB)
    window.numSlices = window.columnStep = 1;
#elif defined(HCW_INPUT)
    window.left += paddingX;
    window.sliceStep = numInputColumns;
    window.columnStep = 1;
#endif

    float4 sums[COLUMNS];
    FOR_EACH_COLUMN(i) sums[i] = 0.0f;

    // The common windows get copies of the loop in which the taps of a row are unrolled.
    if (filterSizeX == 1)
        convolve(sums, input, weights, window, 1, strideX, 0);
    else if (dilationX == 1 && filterSizeX == 3 && strideX == 1)
        convolve(sums, input, weights, window, 3, 1, 1);
    else if (dilationX == 1 && filterSizeX == 3 && strideX == 2)
        convolve(sums, input, weights, window, 3, 2, 1);
    else
        convolve(sums, input, weights, window, filterSizeX, strideX, dilationX);

    Run results = {column * totalNumPackedOutputChannels + slice, row, totalNumPackedOutputChannels};
#ifdef HCW_INPUT
    if (outputInHcw) {
        const int origin = slice * numOutputColumnsWithPadding;
        for (int x = 0; column == 0 && x < outputPaddingX; ++x)
            write_pixel(output, (int2)(origin + x, row), (float4)0.0f);
        results.x = origin + outputPaddingX + column;
        results.step = 1;
    }
#endif
    FOR_EACH_COLUMN(i)
    {
        if (column + i < numOutputColumns)
            write_pixel(output, (int2)(results.x + i * results.step, row), finish(sums[i], slice));
    }
}
