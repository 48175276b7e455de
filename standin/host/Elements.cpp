/*
 * Converts single tensor elements between double and their stored bytes. FormatOf picks, by
 * operand type, a constant record with the element size, a quantization flag and the matching
 * store and load functions. Quantized values pass through as raw integers: no scale or zero point
 * is applied here.
 */
#include "host/Elements.h"

#include "host/HostError.h"

#include <fp16.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

namespace VeltoHost {
namespace {

using mvx::velto::OperandType;

template <typename T>
bool Store(double value, uint8_t* element)
{
    if constexpr (std::is_integral_v<T>) {
        // Refuses what an integer type cannot hold exactly and leaves the element untouched: 255
        // fits uint8_t, while 256, 1.5 and NaN do not. The test must precede the cast, which is
        // undefined for values out of range.
        if (value != std::trunc(value) || value < std::numeric_limits<T>::min() ||
            value > std::numeric_limits<T>::max())
            return false;
    }
    const auto stored = static_cast<T>(value);
    // Copied bytewise, so the element need not be aligned.
    std::memcpy(element, &stored, sizeof stored);
    return true;
}

template <typename T>
double Load(const uint8_t* element)
{
    T stored;
    std::memcpy(&stored, element, sizeof stored);
    return stored;
}

bool StoreHalf(double value, uint8_t* element)
{
    // The step through float rounds to odd, so that it cannot turn a near tie into a tie.
    auto single = static_cast<float>(value);
    // Take 1 + 2^-11 + 2^-40: float rounds it to 1 + 2^-11, halfway between two halves, which
    // would then go to 1. The step up to the next float makes it round to 1 + 2^-10, as the double
    // should. Infinities and NaN are left alone.
    if (std::isfinite(single) && single != value && fp32_to_bits(single) % 2 == 0)
        single = std::nextafter(single, value > single ? HUGE_VALF : -HUGE_VALF);
    return Store<uint16_t>(fp16_ieee_from_fp32_value(single), element);
}

double LoadHalf(const uint8_t* element)
{
    // A double holds any 16-bit pattern exactly, so the bits survive the detour through Load.
    return fp16_ieee_to_fp32_value(static_cast<uint16_t>(Load<uint16_t>(element)));
}

template <typename T>
constexpr ElementFormat kPlain = {sizeof(T), false, Store<T>, Load<T>};
template <typename T>
constexpr ElementFormat kQuantized = {sizeof(T), true, Store<T>, Load<T>};
constexpr ElementFormat kHalf = {sizeof(uint16_t), false, StoreHalf, LoadHalf};

} // namespace

const ElementFormat& FormatOf(OperandType type)
{
    switch (type) {
    case OperandType::FLOAT32:
    case OperandType::TENSOR_FLOAT32: return kPlain<float>;
    case OperandType::FLOAT16:
    case OperandType::TENSOR_FP16: return kHalf;
    case OperandType::INT32:
    case OperandType::TENSOR_INT32: return kPlain<int32_t>;
    case OperandType::UINT32: return kPlain<uint32_t>;
    case OperandType::BOOL:
    // A boolean is a plain byte here: 0 to 255 are all accepted.
    case OperandType::TENSOR_BOOL8: return kPlain<uint8_t>;
    case OperandType::TENSOR_QUANT8_ASYMM: return kQuantized<uint8_t>;
    case OperandType::TENSOR_QUANT8_ASYMM_SIGNED:
    case OperandType::TENSOR_QUANT8_SYMM:
    case OperandType::TENSOR_QUANT8_SYMM_PER_CHANNEL: return kQuantized<int8_t>;
    case OperandType::TENSOR_QUANT16_ASYMM: return kQuantized<uint16_t>;
    case OperandType::TENSOR_QUANT16_SYMM: return kQuantized<int16_t>;
    }
    // Reached by a number cast to the enumeration that matches no case.
    Fail("unknown operand type ", static_cast<uint32_t>(type));
}

} // namespace VeltoHost
