/*
 * Checks the conversions between float, integer, half and fixed-point numbers, and the spans that
 * hold such values. The cases sit at the edges: ties in rounding, NaN, infinities and the first
 * value beyond a range. Table rows carry one input with its result for several target types, so a
 * single loop compares the types. Expected values are exact, because they are small multiples of
 * powers of two or saturated limits.
 */
#include "core/FixedPointParms.h"
#include "core/Half.h"
#include "core/Saturate.h"
#include "core/Span.h"
#include "support/Raises.h"

#include <cmath>

namespace DlSystem {
namespace {

TEST(Precision, GivesItsSizeAndPrintsInHexadecimal)
{
    EXPECT_EQ(elementSize(Precision::Qmn8), 1u);
    EXPECT_EQ(elementSize(Precision::Float16), 2u);
    EXPECT_EQ(elementSize(Precision::Int32), 4u);
    // A value that is no known precision has size 0.
    EXPECT_EQ(elementSize(static_cast<Precision>(0x10C)), 0u);
    // The 17 at the end shows that hexadecimal output does not stick to the numbers that follow.
    EXPECT_EQ(JoinText(Precision::Float32, ' ', getQuantizationStrategy(Precision::Int32), ' ', 17), "0xf20 0x300 17");
}

TEST(SaturateCast, IsDefinedForEveryFloat)
{
    // Fractions are cut toward zero, NaN becomes 0 and values out of range stop at the nearest
    // limit. A plain cast of the latter two would be undefined behavior.
    const struct {
        float value;
        int32_t asInt;
        uint32_t asUnsigned;
        uint8_t asByte;
    } kCases[] = {
        {NAN, 0, 0, 0},
        {-2.9F, -2, 0, 0},
        {254.9F, 254, 254, 254},
        {2147483520.0F, 2147483520, 2147483520, 255}, // the last float below 2^31
        {2147483648.0F, INT32_MAX, 2147483648, 255},
        {4294967296.0F, INT32_MAX, UINT32_MAX, 255},
        {-INFINITY, INT32_MIN, 0, 0},
    };
    for (const auto& c : kCases) {
        EXPECT_EQ(SaturateCast<int32_t>(c.value), c.asInt) << c.value;
        EXPECT_EQ(SaturateCast<uint32_t>(c.value), c.asUnsigned) << c.value;
        EXPECT_EQ(SaturateCast<uint8_t>(c.value), c.asByte) << c.value;
    }
}

TEST(Half, RoundsToEvenAndOverflowsToInfinity)
{
    EXPECT_EQ(half(-2.0F).bits, 0xC000);
    // Halves have 11 significant bits, so above 2048 they lie 2 apart. 2049 and 2051 are both ties
    // and go to the neighbor with the even last bit, 2048 and 2052.
    EXPECT_EQ(static_cast<float>(half(2049.0F)), 2048.0F);
    EXPECT_EQ(static_cast<float>(half(2051.0F)), 2052.0F);
    // 65520 lies halfway between 65504, the largest finite half, and 65536.
    EXPECT_EQ(static_cast<float>(half(65520.0F)), INFINITY);
}

TEST(FixedPoint, RoundsAwayFromZeroAndSaturates)
{
    // The first number counts fractional bits, so the result is value * 2^qmn: -2.0 with 7 bits is
    // -256, which 8 bits cut to -128. A negative count divides, 8.0 / 4 = 2, and -2.5 rounds to
    // -3.
    const struct {
        int8_t qmn;
        float value;
        int fixed8, fixed16, fixed32;
    } kCases[] = {
        {7, 0.5F, 64, 64, 64},   {7, -2.0F, -128, -256, -256},       {-2, 8.0F, 2, 2, 2}, {0, -2.5F, -3, -3, -3},
        {15, 0.00002F, 1, 1, 1}, {20, 1e30F, 127, 32767, INT32_MAX}, {3, NAN, 0, 0, 0},
    };
    for (const auto& c : kCases) {
        // The width of the result comes from the function called; the same Qmn16 parameters serve
        // all three.
        const FixedPointParms parms(c.qmn, Precision::Qmn16);
        EXPECT_EQ(floatToFixed8(c.value, parms), c.fixed8) << c.value;
        EXPECT_EQ(floatToFixed16(c.value, parms), c.fixed16) << c.value;
        EXPECT_EQ(floatToFixed32(c.value, parms), c.fixed32) << c.value;
    }
    EXPECT_EQ(fixed8ToFloat(2, {-2, Precision::Qmn8}), 8.0F);
    EXPECT_EQ(fixed16ToFloat(-64, {7, Precision::Qmn16}), -0.5F);
}

TEST(FixedPoint, ConvertsWithDeltaAndOffset)
{
    FixedPointParms parms;
    // Range -4 to 122.5, step 0.5, offset -10. The 8-bit code is value / 0.5 + 10, so 1.0 becomes
    // 12 and converts back as (12 - 10) * 0.5. The 16-bit result 1008 equals (500 + 4) / 0.5,
    // measured from the minimum.
    parms.SetDeltaOffset(-4.0F, 122.5F, 0.5F, -10.0F, Precision::DeltaOffset8);
    EXPECT_EQ(parms.FloatToUnsigned8(1.0F), 12);
    EXPECT_EQ(parms.FloatToUnsigned8(-20.0F), 0);
    EXPECT_EQ(parms.FloatToUnsigned8(500.0F), 255);
    EXPECT_EQ(parms.FloatToUnsigned16(500.0F), 1008);
    EXPECT_EQ(parms.Unsigned8ToFloat(12), 1.0F);
    EXPECT_EQ(fixed32ToFloat(12, parms), -4.0F);
    // Copies keep the range that was set.
    EXPECT_EQ(FixedPointParms(parms).Max(), 122.5F);
    EXPECT_EQ(FixedPointParms(parms).Min(), -4.0F);
}

TEST(FixedPoint, HasARangeOnlyForSomePrecisions)
{
    EXPECT_EQ(FixedPointParms(7, Precision::Qmn8).Max(), 127.0F / 128);
    EXPECT_EQ(FixedPointParms(7, Precision::Qmn8).Min(), -1.0F);
    // 32767 / 128: with the same 7 fractional bits, 16 bits reach much further than 8.
    EXPECT_EQ(FixedPointParms(7, Precision::Qmn16).Max(), 255.9921875F);
    const FixedPointParms integer(0, Precision::Int32);
    EXPECT_RAISES(integer.Min(), 202, "Min computation not supported for precision = 800");
    // Copying asks for the range, the maximum first, so it raises for a precision that has none.
    EXPECT_RAISES(FixedPointParms{integer}, 202, "Max computation");
}

TEST(FixedPoint, CountsIntegerBits)
{
    const float values[] = {1.0F, NAN, 1.5F, -6.5F};
    // NaN is passed over, and 1.0 itself still needs no integer bit. 1.5 then needs one, and 6.5
    // needs three because it lies between 4 and 8.
    EXPECT_EQ(IntBitsToQuantize(values, 2), 0);
    EXPECT_EQ(IntBitsToQuantize(values, 3), 1);
    EXPECT_EQ(IntBitsToQuantize(values, 4), 3);
}

TEST(FixedPoint, ShiftsSaturateInsteadOfWrapping)
{
    // Half of the divisor is added before the shift, so ties go upwards: 2.5 to 3 and -2.5 to -2.
    EXPECT_EQ(shiftAndSaturate(5, 1), 3);
    EXPECT_EQ(shiftAndSaturate(-5, 1), -2);
    EXPECT_EQ(shiftAndSaturate(-40000, 0), INT16_MIN);
    // Adding the rounding term to INT32_MAX would overflow 32 bits.
    EXPECT_EQ(shiftAndSaturate(INT32_MAX, 1), INT16_MAX);
    EXPECT_EQ(shiftLeftAndSaturate(-3, 2), -12);
    // 2 * 2^31 is 2^32, which would wrap to 0 in 32 bits; the next line is its negative
    // counterpart.
    EXPECT_EQ(shiftLeftAndSaturate(2, 31), INT16_MAX);
    EXPECT_EQ(shiftLeftAndSaturate(-65536, 16), INT16_MIN);
}

TEST(Span, CopiesItsValuesOnceAndThenSharesThem)
{
    float values[] = {1, 2, 3, 4, 5, 6};
    const FloatSpan span({2, 3}, values, 6);
    values[5] = 0;
    // The cast picks the constructor that takes a Span instead of the copy constructor. The new
    // span shares the buffer, so the 9 shows up in the first one, whereas the change to the array
    // did not.
    FloatSpan(static_cast<const Span&>(span)).data().get()[0] = 9;
    EXPECT_EQ(std::vector(span.data().get(), span.data().get() + 6), (std::vector<float>{9, 2, 3, 4, 5, 6}));
    EXPECT_EQ(span.extent(1), 3u);
    // An index past the last dimension gives 0.
    EXPECT_EQ(span.extent(2), 0u);

    const uint16_t bits[] = {7, 8, 9};
    EXPECT_EQ(HalfSpan({3}, bits).data()[2], 9);
}

TEST(Span, RefusesACountThatIsNotTheShapes)
{
    const float values[6] = {};
    // An empty shape holds one value, so it accepts a count of 1 and, below, refuses 6.
    EXPECT_EQ(FloatSpan({}, values, 1).size(), 1u);
    // The last two products are 6 when cut to 32 and to 64 bits.
    for (const Dims& dims : {Dims{}, Dims{2, 2}, Dims{2, (1ULL << 31) + 3}, Dims{2, (1ULL << 63) + 3}})
        EXPECT_RAISES(FloatSpan(dims, values, 6), 203, "Mismatch between extent and array size");
}

TEST(Span, EstimatesAnEncodingOfFloatDataOnly)
{
    using Encoding = std::pair<int8_t, int32_t>;
    // Mean 1 and deviation 2: the step is 9 * 0.00023, just above 2^-9.
    const float spread[] = {-1, 3};
    // A step above 2^-9 leaves 8 fractional bits, and the other 7 make up 15.
    EXPECT_EQ(FloatSpan({2}, spread, 2).get_weight_encoding(), Encoding(7, 8));
    const float equal[] = {0.1F, 0.1F, 0.1F};
    // Equal values have deviation 0 and must still give an encoding.
    EXPECT_EQ(FloatSpan({3}, equal, 3).get_weight_encoding(), Encoding(2, 13));
    EXPECT_RAISES(HalfSpan({2}).get_weight_encoding(), 202);
    EXPECT_RAISES(Span({2}, Precision::Float32, nullptr, 2).get_weight_encoding(), 202);
}

} // namespace
} // namespace DlSystem
