#include "DnnRuntime/kernels/Common.clh"

// One work item writes one pixel of the HCW image; the range is its (slices, padded columns, rows). The padding columns
// lie left of the input, where reads give zeros.
__kernel void hwc_to_hcw_conv_kernel(__read_only image2d_t input, short totalNumPackedInputChannels,
                                     short numOutputColumns, __write_only image2d_t output)
{
    const int slice = get_global_id(0);
    const int column = get_global_id(1);
    const int row = get_global_id(2);
    const int source = get_image_width(input) - (numOutputColumns - column) * totalNumPackedInputChannels + slice;
    write_pixel(output, (int2)(slice * numOutputColumns + column, row), read_pixel(input, (int2)(source, row)));
}
