// IEEE binary16 values on the host.
#pragma once

#include <fp16.h>

#include <cstdint>

namespace DlSystem {

// Rounds to the nearest half, ties to even; what is too large becomes infinity.
inline uint16_t FloatToHalf(float value)
{
    return fp16_ieee_from_fp32_value(value);
}

inline float HalfToFloat(uint16_t bits)
{
    return fp16_ieee_to_fp32_value(bits);
}

// The element type of half tensors, which templates can tell apart from a 16-bit integer. Storage only.
struct half {
    half() = default;
    explicit half(float value) : bits(FloatToHalf(value)) {}
    explicit operator float() const { return HalfToFloat(bits); }

    uint16_t bits;
};

static_assert(sizeof(half) == 2);

} // namespace DlSystem
