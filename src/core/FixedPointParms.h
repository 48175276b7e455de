// Quantisation parameters, and the conversions between floats and fixed-point integers.
#pragma once

#include "core/Precision.h"

#include <cstddef>
#include <cstdint>

float mora_log2(float value);

namespace DlSystem {

class FixedPointParms {
public:
    FixedPointParms() = default;
    // `qmn` is the number of fractional bits: one step is 2^-qmn.
    FixedPointParms(int8_t qmn, Precision precision);
    // Takes the range from Max() and Min(), so it raises where they do.
    FixedPointParms(const FixedPointParms& other);
    FixedPointParms& operator=(const FixedPointParms&) = default;

    FixedPointParms& SetQmn(int8_t qmn, Precision precision);
    FixedPointParms& SetDeltaOffset(float min, float max, float delta, float offset, Precision precision);

    float Delta() const { return m_Delta; }
    float Offset() const { return m_Offset; }
    int8_t Qmn() const { return m_Qmn; }
    Precision GetPrecision() const { return m_Precision; }
    BitWidth StorageBits() const { return getBitWidth(m_Precision); }
    QuantizationStrategy QuantizationScheme() const { return getQuantizationStrategy(m_Precision); }
    bool IsQmn() const { return QuantizationScheme() == QuantizationStrategy::Qmn; }
    bool IsDeltaOffset() const { return QuantizationScheme() == QuantizationStrategy::DeltaOffset; }

    // The representable range. Both raise for half and for the integer precisions.
    float Max() const;
    float Min() const;

    // In the unsigned conversions the offset counts steps; in the signed ones below it is a value.
    float Unsigned8ToFloat(uint8_t code) const;
    float Unsigned16ToFloat(uint16_t code) const;
    uint8_t FloatToUnsigned8(float value) const;
    uint16_t FloatToUnsigned16(float value) const;

private:
    enum class End { Lower, Upper };
    float Bound(End end) const;

    float m_Delta = 1.0F;
    float m_Offset = 0.0F;
    float m_Max = 0.0F;
    float m_Min = 0.0F;
    Precision m_Precision = Precision::Unset;
    int8_t m_Qmn = 0;
};

// These round halves away from zero and saturate; NaN gives 0.
int8_t floatToFixed8(float value, const FixedPointParms& parms);
int16_t floatToFixed16(float value, const FixedPointParms& parms);
int32_t floatToFixed32(float value, const FixedPointParms& parms);

float fixed8ToFloat(int8_t code, const FixedPointParms& parms);
float fixed16ToFloat(int16_t code, const FixedPointParms& parms);
float fixed32ToFloat(int32_t code, const FixedPointParms& parms);

// The number of integer bits that the largest magnitude needs.
int IntBitsToQuantize(const float* values, size_t count);

// Shifts run from 0 to 31. The right shift rounds halves upwards.
int16_t shiftAndSaturate(int32_t value, int8_t shift);
int16_t shiftLeftAndSaturate(int32_t value, int8_t shift);

} // namespace DlSystem
