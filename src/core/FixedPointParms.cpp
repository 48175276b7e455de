/*
 * Converts between floats and fixed-point integers by a scale that SetQmn() or SetDeltaOffset()
 * fills in. The precision stored with the scale decides how Bound() finds the range behind Max()
 * and Min(). The signed conversions are free functions that read the scale through getters, and
 * the two shift functions at the end work on integers alone.
 */
#include "core/FixedPointParms.h"

#include "core/Error.h"
#include "core/Saturate.h"

#include <algorithm>
#include <cmath>
#include <limits>

float mora_log2(float value)
{
    // The narrowing to float matters: for 4 the quotient is about 2.0000000055, which must become
    // 2 before IntBitsToQuantize() rounds it up.
    return static_cast<float>(static_cast<double>(std::log(value)) / M_LN2);
}

namespace DlSystem {
namespace {

template <typename Code>
Code ToFixed(float value, const FixedPointParms& parms)
{
    // Only the exponent is used: with Qmn() at 4, 1.5 becomes 1.5 * 16 = 24.
    return SaturateRound<Code>(std::ldexp(value, parms.Qmn()));
}

int16_t SaturateTo16Bits(int64_t value)
{
    return static_cast<int16_t>(std::clamp<int64_t>(value, INT16_MIN, INT16_MAX));
}

} // namespace

FixedPointParms::FixedPointParms(int8_t qmn, Precision precision)
{
    SetQmn(qmn, precision);
}

FixedPointParms::FixedPointParms(const FixedPointParms& other)
    : m_Delta(other.m_Delta), m_Offset(other.m_Offset), m_Max(other.Max()), m_Min(other.Min()),
      m_Precision(other.m_Precision), m_Qmn(other.m_Qmn)
{}

FixedPointParms& FixedPointParms::SetQmn(int8_t qmn, Precision precision)
{
    m_Delta = std::ldexp(1.0F, -qmn);
    m_Offset = 0.0F;
    m_Precision = precision;
    m_Qmn = qmn;
    return *this;
}

FixedPointParms& FixedPointParms::SetDeltaOffset(float min, float max, float delta, float offset, Precision precision)
{
    m_Delta = delta;
    m_Offset = offset;
    m_Max = max;
    m_Min = min;
    m_Precision = precision;
    m_Qmn = 0;
    return *this;
}

float FixedPointParms::Max() const
{
    return Bound(End::Upper);
}

float FixedPointParms::Min() const
{
    return Bound(End::Lower);
}

float FixedPointParms::Bound(End end) const
{
    const bool upper = end == End::Upper;
    switch (m_Precision) {
    case Precision::Unset:
    case Precision::Float32: return upper ? std::numeric_limits<float>::max() : std::numeric_limits<float>::lowest();
    // With Qmn() at 4 the range is -128 / 16 = -8 to 127 / 16 = 7.9375.
    case Precision::Qmn8: return fixed8ToFloat(upper ? INT8_MAX : INT8_MIN, *this);
    case Precision::Qmn16: return fixed16ToFloat(upper ? INT16_MAX : INT16_MIN, *this);
    case Precision::Qmn32: return fixed32ToFloat(upper ? INT32_MAX : INT32_MIN, *this);
    case Precision::DeltaOffset8:
    case Precision::DeltaOffset16:
    case Precision::DeltaOffset32: return upper ? m_Max : m_Min;
    default:
        Raise(ErrorCode::InvalidFixedPointParam, upper ? "Max" : "Min",
              " computation not supported for precision = ", static_cast<unsigned>(m_Precision));
    }
}

float FixedPointParms::Unsigned8ToFloat(uint8_t code) const
{
    return Unsigned16ToFloat(code);
}

float FixedPointParms::Unsigned16ToFloat(uint16_t code) const
{
    // With a delta of 0.5 and an offset of -10, code 30 gives 0.5 * 20 = 10.
    return m_Delta * (m_Offset + static_cast<float>(code));
}

uint8_t FixedPointParms::FloatToUnsigned8(float value) const
{
    return SaturateRound<uint8_t>(value / m_Delta - m_Offset);
}

uint16_t FixedPointParms::FloatToUnsigned16(float value) const
{
    return SaturateRound<uint16_t>((value - m_Min) / m_Delta);
}

int8_t floatToFixed8(float value, const FixedPointParms& parms)
{
    return ToFixed<int8_t>(value, parms);
}

int16_t floatToFixed16(float value, const FixedPointParms& parms)
{
    return ToFixed<int16_t>(value, parms);
}

int32_t floatToFixed32(float value, const FixedPointParms& parms)
{
    return ToFixed<int32_t>(value, parms);
}

float fixed8ToFloat(int8_t code, const FixedPointParms& parms)
{
    return std::ldexp(static_cast<float>(code), -parms.Qmn());
}

float fixed16ToFloat(int16_t code, const FixedPointParms& parms)
{
    return fixed32ToFloat(code, parms);
}

float fixed32ToFloat(int32_t code, const FixedPointParms& parms)
{
    return parms.Offset() + parms.Delta() * static_cast<float>(code);
}

int IntBitsToQuantize(const float* values, size_t count)
{
    float largest = 0.0F;
    for (size_t i = 0; i < count; ++i)
        largest = std::fmax(largest, std::fabs(values[i]));
    // The test also keeps zero, and so an empty array, away from the logarithm. A largest value of
    // 5 has a log2 of about 2.32 and needs 3 bits.
    return largest <= 1.0F ? 0 : SaturateCast<int>(std::ceil(mora_log2(largest)));
}

int16_t shiftAndSaturate(int32_t value, int8_t shift)
{
    const int64_t wide = value;
    // Adding 1 before the last bit is dropped does the rounding: 7 shifted by 2 goes 3, 4, 2. Zero
    // is handled apart because a shift by -1 is undefined, and 64 bits leave room for the added 1.
    return SaturateTo16Bits(shift == 0 ? wide : ((wide >> (shift - 1)) + 1) >> 1);
}

int16_t shiftLeftAndSaturate(int32_t value, int8_t shift)
{
    // The product stays within 2^62, so it cannot overflow before it is clamped: 300 shifted by 7
    // is 38400 and gives 32767.
    return SaturateTo16Bits(value * (int64_t{1} << shift));
}

} // namespace DlSystem
