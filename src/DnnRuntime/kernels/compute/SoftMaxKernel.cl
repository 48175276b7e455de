#include "DnnRuntime/kernels/Common.clh"

// Summed in blocks, since one running sum of thousands of equal terms rounds the same way each time and drifts.
#define GROUPS_PER_BLOCK 128

// Channel group `group` of this work item's position. Padding reads as minus infinity, whose exponential is zero.
static inline float4 read_logits(__read_only image2d_t input, int group, int2 fold, int channels)
{
    const float4 pixel = read_pixel(input, pixel_at(get_global_id(1), get_global_id(2), group, fold));
    return select((float4)(-INFINITY), pixel, real_channels(group, channels));
}

// Work item (group, x, y) computes one pixel, for which it reads every channel of its position twice: first for the
// maximum, which is subtracted so that no exponential overflows, then for the sum.
__kernel void softmax_image(__read_only image2d_t input, __write_only image2d_t output, short packedChannelsWidth,
                            short packedChannelsHeight, short packedChannelsLastRow,
                            short packedChannelsLastColInLastRow, short remainderChannels, int lastPackedChannel,
                            float outputScaling, ACTIVATION_PARAMETERS(int))
{
    const int2 fold = (int2)(packedChannelsWidth, packedChannelsHeight);
    const int channels = 4 * lastPackedChannel + remainderChannels;

    float4 maxima = -INFINITY;
    for (int group = 0; group <= lastPackedChannel; ++group)
        maxima = fmax(maxima, read_logits(input, group, fold, channels));
    const float maximum = fmax(fmax(maxima.x, maxima.y), fmax(maxima.z, maxima.w));

    float4 sums = 0.0f;
    for (int first = 0; first <= lastPackedChannel; first += GROUPS_PER_BLOCK) {
        float4 block = 0.0f;
        for (int group = first; group <= min(first + GROUPS_PER_BLOCK - 1, lastPackedChannel); ++group)
            block += exp(read_logits(input, group, fold, channels) - maximum);
        sums += block;
    }

    const int group = get_global_id(0);
    const float4 result =
        exp(read_logits(input, group, fold, channels) - maximum) / (sums.x + sums.y + sums.z + sums.w);
    write_pixel(output, pixel_at(get_global_id(1), get_global_id(2), group, fold), activate(result) * outputScaling);
}
