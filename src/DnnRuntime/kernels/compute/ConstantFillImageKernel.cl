#include "DnnRuntime/kernels/Common.clh"

// One work item fills one pixel, whatever the image's layout.
__kernel void constant_fill_image(__write_only image2d_t output, float fill)
{
    write_pixel_float(output, own_pixel(), (float4)(fill));
}
