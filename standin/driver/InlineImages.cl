// Goes in front of every program text: an image becomes a description of plain memory, and the image built-ins get
// inline overloads for it, several times faster than PoCL's. What OpenCL leaves undefined is made to show: such a read
// gives NaN, or a pattern for integers, and such a write is dropped and fails the run.

// A kernel's parameter may hold no pointers, so the addresses are integers.
typedef struct {
    ulong address;
    ulong fault;
    ulong kernelName;
    uint width;
    uint height;
    uint pitch; // in bytes
    uint type;
    // The width for an image of that type and else 0, so that one comparison tests both the type and the column.
    uint floatWidth;
    uint halfWidth;
} StandinImage;

#define STANDIN_INLINE static __attribute__((always_inline, overloadable, unused))
#define STANDIN_UNDEFINED_INT 0x7FFF7FFF
#define STANDIN_ADDRESS_MODES                                                                                          \
    (CLK_ADDRESS_CLAMP_TO_EDGE | CLK_ADDRESS_CLAMP | CLK_ADDRESS_REPEAT | CLK_ADDRESS_MIRRORED_REPEAT)
#define STANDIN_PIXEL(T, image, at)                                                                                    \
    ((__global T*)((__global uchar*)image.address + (size_t)(uint)at.y * image.pitch) + (uint)at.x)

STANDIN_INLINE float4 standin_load_half(const __global ushort4* pixel)
{
#ifdef __F16C__
    return __builtin_ia32_vcvtph2ps(as_short8((ulong2)(as_ulong(*pixel), 0)));
#else
    return vload_half4(0, (const __global half*)pixel);
#endif
}

STANDIN_INLINE void standin_store_half(__global ushort4* pixel, float4 value)
{
#ifdef __F16C__
    const int toNearestEven = 0;
    *pixel = as_ushort8(__builtin_ia32_vcvtps2ph(value, toNearestEven)).lo;
#else
    vstore_half4_rte(value, 0, (__global half*)pixel);
#endif
}

// PoCL keeps a sampler's flags in place of its address. They are constants, so the tests on them fold away.
STANDIN_INLINE uint standin_flags(sampler_t sampler)
{
    return (uint)__builtin_astype(sampler, size_t);
}

STANDIN_INLINE bool standin_inside(StandinImage image, int2 at, uint width)
{
    return (uint)at.x < ((uint)at.y < image.height ? width : 0);
}

STANDIN_INLINE int2 get_image_dim(StandinImage image)
{
    return (int2)(image.width, image.height);
}

STANDIN_INLINE int get_image_width(StandinImage image)
{
    return image.width;
}

STANDIN_INLINE int get_image_height(StandinImage image)
{
    return image.height;
}

STANDIN_INLINE int get_image_channel_data_type(StandinImage image)
{
    return image.type;
}

STANDIN_INLINE int get_image_channel_order(StandinImage image)
{
    return CLK_RGBA;
}

STANDIN_INLINE bool standin_has_border(uint flags)
{
    return (flags & STANDIN_ADDRESS_MODES) == CLK_ADDRESS_CLAMP;
}

// The pixel that integer coordinates stand for. It lies outside the image for a border or an undefined read.
STANDIN_INLINE int2 standin_locate(StandinImage image, uint flags, int2 at)
{
    const int2 size = get_image_dim(image);
    switch (flags & STANDIN_ADDRESS_MODES) {
    case CLK_ADDRESS_CLAMP_TO_EDGE:
    case CLK_ADDRESS_MIRRORED_REPEAT: return clamp(at, (int2)0, size - 1);
    case CLK_ADDRESS_REPEAT: return (at % size + size) % size;
    default: return at;
    }
}

// Floating-point coordinates in pixels.
STANDIN_INLINE float2 standin_unnormalize(StandinImage image, uint flags, float2 at)
{
    if (!(flags & CLK_NORMALIZED_COORDS_TRUE))
        return at;
    if ((flags & STANDIN_ADDRESS_MODES) == CLK_ADDRESS_REPEAT)
        at -= floor(at);
    else if ((flags & STANDIN_ADDRESS_MODES) == CLK_ADDRESS_MIRRORED_REPEAT)
        at = fabs(at - 2.0f * rint(0.5f * at));
    return at * convert_float2(get_image_dim(image));
}

STANDIN_INLINE int2 standin_nearest(StandinImage image, uint flags, float2 at)
{
    return convert_int2_sat(floor(standin_unnormalize(image, flags, at)));
}

STANDIN_INLINE float4 standin_fetchf(StandinImage image, uint flags, int2 at)
{
    at = standin_locate(image, flags, at);
    if (standin_inside(image, at, image.floatWidth))
        return *STANDIN_PIXEL(float4, image, at);
    if (standin_inside(image, at, image.halfWidth))
        return standin_load_half(STANDIN_PIXEL(ushort4, image, at));
    return standin_has_border(flags) && (image.floatWidth | image.halfWidth) ? 0.0f : NAN;
}

STANDIN_INLINE int4 standin_fetchi(StandinImage image, uint flags, int2 at)
{
    at = standin_locate(image, flags, at);
    if (!standin_inside(image, at, image.width))
        return standin_has_border(flags) ? 0 : STANDIN_UNDEFINED_INT;
    switch (image.type) {
    case CLK_SIGNED_INT32: return *STANDIN_PIXEL(int4, image, at);
    case CLK_SIGNED_INT16: return convert_int4(*STANDIN_PIXEL(short4, image, at));
    default: return STANDIN_UNDEFINED_INT;
    }
}

STANDIN_INLINE uint4 standin_fetchui(StandinImage image, uint flags, int2 at)
{
    at = standin_locate(image, flags, at);
    if (!standin_inside(image, at, image.width))
        return standin_has_border(flags) ? 0 : STANDIN_UNDEFINED_INT;
    switch (image.type) {
    case CLK_UNSIGNED_INT32: return *STANDIN_PIXEL(uint4, image, at);
    case CLK_UNSIGNED_INT8: return convert_uint4(*STANDIN_PIXEL(uchar4, image, at));
    default: return STANDIN_UNDEFINED_INT;
    }
}

STANDIN_INLINE float4 standin_fetchf(StandinImage image, uint flags, float2 at)
{
    if (!(flags & CLK_FILTER_LINEAR))
        return standin_fetchf(image, flags, standin_nearest(image, flags, at));
    const float2 centred = standin_unnormalize(image, flags, at) - 0.5f;
    const float2 weight = centred - floor(centred);
    const int2 corner = convert_int2_sat(floor(centred));
    const float4 top = (1.0f - weight.x) * standin_fetchf(image, flags, corner) +
                       weight.x * standin_fetchf(image, flags, corner + (int2)(1, 0));
    const float4 bottom = (1.0f - weight.x) * standin_fetchf(image, flags, corner + (int2)(0, 1)) +
                          weight.x * standin_fetchf(image, flags, corner + (int2)(1, 1));
    return (1.0f - weight.y) * top + weight.y * bottom;
}

STANDIN_INLINE int4 standin_fetchi(StandinImage image, uint flags, float2 at)
{
    return standin_fetchi(image, flags, standin_nearest(image, flags, at));
}

STANDIN_INLINE uint4 standin_fetchui(StandinImage image, uint flags, float2 at)
{
    return standin_fetchui(image, flags, standin_nearest(image, flags, at));
}

STANDIN_INLINE void standin_fault(StandinImage image)
{
    *(__global ulong*)image.fault = image.kernelName;
}

STANDIN_INLINE void write_imagef(StandinImage image, int2 at, float4 value)
{
    if (standin_inside(image, at, image.floatWidth))
        *STANDIN_PIXEL(float4, image, at) = value;
    else if (standin_inside(image, at, image.halfWidth))
        standin_store_half(STANDIN_PIXEL(ushort4, image, at), value);
    else
        standin_fault(image);
}

STANDIN_INLINE void write_imagei(StandinImage image, int2 at, int4 value)
{
    if (standin_inside(image, at, image.width) && image.type == CLK_SIGNED_INT32)
        *STANDIN_PIXEL(int4, image, at) = value;
    else if (standin_inside(image, at, image.width) && image.type == CLK_SIGNED_INT16)
        *STANDIN_PIXEL(short4, image, at) = convert_short4_sat(value);
    else
        standin_fault(image);
}

STANDIN_INLINE void write_imageui(StandinImage image, int2 at, uint4 value)
{
    if (standin_inside(image, at, image.width) && image.type == CLK_UNSIGNED_INT32)
        *STANDIN_PIXEL(uint4, image, at) = value;
    else if (standin_inside(image, at, image.width) && image.type == CLK_UNSIGNED_INT8)
        *STANDIN_PIXEL(uchar4, image, at) = convert_uchar4_sat(value);
    else
        standin_fault(image);
}

// The forms with and without a sampler. An image1d_t is the first row of an image.
#define STANDIN_FORMS(T, fetch, read, write)                                                                           \
    STANDIN_INLINE T read(StandinImage image, sampler_t sampler, int2 at)                                              \
    {                                                                                                                  \
        return fetch(image, standin_flags(sampler), at);                                                               \
    }                                                                                                                  \
    STANDIN_INLINE T read(StandinImage image, sampler_t sampler, float2 at)                                            \
    {                                                                                                                  \
        return fetch(image, standin_flags(sampler), at);                                                               \
    }                                                                                                                  \
    STANDIN_INLINE T read(StandinImage image, int2 at)                                                                 \
    {                                                                                                                  \
        return fetch(image, CLK_ADDRESS_NONE, at);                                                                     \
    }                                                                                                                  \
    STANDIN_INLINE T read(StandinImage image, sampler_t sampler, int x)                                                \
    {                                                                                                                  \
        return read(image, sampler, (int2)(x, 0));                                                                     \
    }                                                                                                                  \
    STANDIN_INLINE T read(StandinImage image, sampler_t sampler, float x)                                              \
    {                                                                                                                  \
        const float middle = standin_flags(sampler) & CLK_NORMALIZED_COORDS_TRUE ? 0.5f / image.height : 0.5f;         \
        return read(image, sampler, (float2)(x, middle));                                                              \
    }                                                                                                                  \
    STANDIN_INLINE T read(StandinImage image, int x)                                                                   \
    {                                                                                                                  \
        return read(image, (int2)(x, 0));                                                                              \
    }                                                                                                                  \
    STANDIN_INLINE void write(StandinImage image, int x, T value)                                                      \
    {                                                                                                                  \
        write(image, (int2)(x, 0), value);                                                                             \
    }

STANDIN_FORMS(float4, standin_fetchf, read_imagef, write_imagef)
STANDIN_FORMS(int4, standin_fetchi, read_imagei, write_imagei)
STANDIN_FORMS(uint4, standin_fetchui, read_imageui, write_imageui)

#define image1d_t StandinImage
#define image2d_t StandinImage
#define __read_only
#define __write_only
#define read_only
#define write_only

// On a GPU mad is one instruction. PoCL makes two of it.
#ifdef __FMA__
#undef mad
#define mad fma
#endif
