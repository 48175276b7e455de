#include "DnnRuntime/kernels/Common.clh"

// One work item activates and scales one pixel. Both images have the same layout, folded or not.
__kernel void activate_image(__read_only image2d_t input, __write_only image2d_t output, float outputScaling,
                             ACTIVATION_PARAMETERS(int))
{
    const int2 at = own_pixel();
    write_pixel(output, at, activate(read_pixel(input, at)) * outputScaling);
}
