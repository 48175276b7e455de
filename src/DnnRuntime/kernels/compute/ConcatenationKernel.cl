#include "DnnRuntime/kernels/Common.clh"

// Work item (group, x, y) copies one pixel of the input to its place in the output.
__kernel void concatenation(__read_only image2d_t input, __write_only image2d_t output, int yOffset, int xOffset,
                            int zOffset, int packedInputChannelsWidth, int packedInputChannelsHeight,
                            int packedOutputChannelsWidth, int packedOutputChannelsHeight, int packedNumOutputChannels)
{
    const int group = get_global_id(0);
    const int x = get_global_id(1);
    const int y = get_global_id(2);
    if (group + zOffset >= packedNumOutputChannels)
        return;
    const int2 from = pixel_at(x, y, group, (int2)(packedInputChannelsWidth, packedInputChannelsHeight));
    const int2 to = pixel_at(x + xOffset, y + yOffset, group + zOffset,
                             (int2)(packedOutputChannelsWidth, packedOutputChannelsHeight));
    write_pixel(output, to, read_pixel(input, from));
}

// The same, channel by channel into the output's memory. The input's padding may reach past the output's channels,
// where the next position begins; those are skipped.
#define DEFINE_TO_BUFFER(T)                                                                                            \
    __kernel void concatenation_to_buffer_##T(__read_only image2d_t input, int inputPackedChannelWidth,                \
                                              int inputPackedChannelHeight, __global T* output, int outputRowPitch,    \
                                              int outputUnpackedChannelWidth, int outputPackedChannelHeight,           \
                                              int yOffset, int xOffset, int zOffset)                                   \
    {                                                                                                                  \
        const int group = get_global_id(0);                                                                            \
        const int x = get_global_id(1);                                                                                \
        const int y = get_global_id(2);                                                                                \
        const float4 pixel =                                                                                           \
            read_pixel(input, pixel_at(x, y, group, (int2)(inputPackedChannelWidth, inputPackedChannelHeight)));       \
        const float values[4] = {pixel.x, pixel.y, pixel.z, pixel.w};                                                  \
        const int2 fold = (int2)(outputUnpackedChannelWidth, outputPackedChannelHeight);                               \
        for (int i = 0, channel = 4 * group + zOffset; i < 4 && channel < fold.x * fold.y; ++i, ++channel) {           \
            const int2 to = pixel_at(x + xOffset, y + yOffset, channel, fold);                                         \
            store_##T(values[i], output, to.y* outputRowPitch + to.x);                                                 \
        }                                                                                                              \
    }
DEFINE_TO_BUFFER(float)
DEFINE_TO_BUFFER(half)
