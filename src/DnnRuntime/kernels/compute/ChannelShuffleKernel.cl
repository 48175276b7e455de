#include "DnnRuntime/kernels/Common.clh"

// One work item (channel, position) writes one element of a packed buffer. A group has K channels.
__kernel void channel_shuffle_grouped(__global const float* input, __global float* output, int channels, int groups,
                                      int K)
{
    const int channel = get_global_id(0);
    const size_t position = get_global_id(1) * channels;
    output[position + channel] = input[position + channel % groups * K + channel / groups];
}

// One work item (k, x, y) brings channel k of every group together, in the buffers behind unfolded images.
#define DEFINE_IMAGE_SHUFFLE(name, T)                                                                                  \
    __kernel void name(__global const T* input_img, short inputRowPitch, short totalUnpackedChannels,                  \
                       __global T* output_img, short outputRowPitch, short numInputGroups, short inputGroupSize)       \
    {                                                                                                                  \
        const int k = get_global_id(0);                                                                                \
        const int position = get_global_id(1) * unpack_extent(totalUnpackedChannels);                                  \
        const int y = get_global_id(2);                                                                                \
        const int from = y * unpack_extent(inputRowPitch) + position + k;                                              \
        const int to = y * unpack_extent(outputRowPitch) + position + k * numInputGroups;                              \
        for (int group = 0; group < numInputGroups; ++group)                                                           \
            store_##T(load_##T(input_img, from + group * inputGroupSize), output_img, to + group);                     \
    }

DEFINE_IMAGE_SHUFFLE(channel_shuffle_float_image, float)
DEFINE_IMAGE_SHUFFLE(channel_shuffle_fp16_image, half)
