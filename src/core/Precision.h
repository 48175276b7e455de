// The element code of buffers, spans and constants.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>

namespace DlSystem {

// The low byte is a BitWidth, bits 8 to 11 are a QuantizationStrategy.
enum class Precision : uint16_t {
    Unset = 0,
    Qmn8 = 0x108,
    Qmn16 = 0x110,
    Qmn32 = 0x120,
    DeltaOffset8 = 0x208,
    DeltaOffset16 = 0x210,
    DeltaOffset32 = 0x220,
    Int16 = 0x310,
    Int32 = 0x320,
    UInt8 = 0x408,
    UInt16 = 0x410,
    UInt32 = 0x420,
    Float16 = 0xF10,
    Float32 = 0xF20,
};

enum class BitWidth : uint8_t { Bits8 = 8, Bits16 = 16, Bits32 = 32 };

enum class QuantizationStrategy : uint16_t {
    Qmn = 0x100,
    DeltaOffset = 0x200,
    Integer = 0x300,
    UnsignedInteger = 0x400,
    Float = 0xF00,
};

constexpr BitWidth getBitWidth(Precision precision)
{
    return static_cast<BitWidth>(static_cast<unsigned>(precision) & 0xFFU);
}

constexpr QuantizationStrategy getQuantizationStrategy(Precision precision)
{
    return static_cast<QuantizationStrategy>(static_cast<unsigned>(precision) & 0xF00U);
}

// In bytes; 0 for a width that is not one of the three.
constexpr size_t elementSize(BitWidth width)
{
    switch (width) {
    case BitWidth::Bits8: return 1;
    case BitWidth::Bits16: return 2;
    case BitWidth::Bits32: return 4;
    }
    return 0;
}

constexpr size_t elementSize(Precision precision)
{
    return elementSize(getBitWidth(precision));
}

// Both write the code in hexadecimal and leave the stream's flags as they were.
std::ostream& operator<<(std::ostream& stream, Precision precision);
std::ostream& operator<<(std::ostream& stream, QuantizationStrategy strategy);

} // namespace DlSystem
