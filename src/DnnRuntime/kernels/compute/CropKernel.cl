// Work item (group, x, y) writes one pixel of the output, from the input at the offsets.
#include "DnnRuntime/kernels/Common.clh"

// For at most four channels, where a position is one pixel.
__kernel void crop_rgba(__read_only image2d_t input, __write_only image2d_t output, short offY, short offX)
{
    const int2 at = (int2)((int)get_global_id(1), (int)get_global_id(2));
    write_pixel(output, at, read_pixel(input, at + (int2)(offX, offY)));
}

#define FOLD_PARAMETERS                                                                                                \
    int srcPackedChannelsWidth, int srcPackedChannelsHeight, int destPackedChannelsWidth, int destPackedChannelsHeight

// This work item's pixel in an image, moved by an offset in positions and channel groups.
static inline int2 moved_pixel(int x, int y, int groups, int2 fold)
{
    return pixel_at((int)get_global_id(1) + x, (int)get_global_id(2) + y, (int)get_global_id(0) + groups, fold);
}

#define source_pixel(x, y, groups) moved_pixel(x, y, groups, (int2)(srcPackedChannelsWidth, srcPackedChannelsHeight))
#define destination_pixel() moved_pixel(0, 0, 0, (int2)(destPackedChannelsWidth, destPackedChannelsHeight))

// The channel offset is `offCh` whole groups.
__kernel void crop(__read_only image2d_t input, __write_only image2d_t output, FOLD_PARAMETERS, int offY, int offX,
                   int offCh)
{
    write_pixel(output, destination_pixel(), read_pixel(input, source_pixel(offX, offY, offCh)));
}

// Each pixel takes its channels from two neighbouring groups. Where the second lies beyond the input's last, it
// supplies only padding channels.
__kernel void crop_unaligned(__read_only image2d_t input, __write_only image2d_t output, FOLD_PARAMETERS, int offsetY,
                             int offsetX, int offsetCh, int offsetChSubOffset)
{
    const float4 low = read_pixel(input, source_pixel(offsetX, offsetY, offsetCh));
    const float4 high = read_pixel(input, source_pixel(offsetX, offsetY, offsetCh + 1));
    write_pixel(output, destination_pixel(), shuffle2(low, high, (uint4)(0, 1, 2, 3) + (uint)offsetChSubOffset));
}
