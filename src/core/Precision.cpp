/*
 * Prints element codes and strategies as hexadecimal numbers, both through one helper that
 * restores the stream's flags.
 */
#include "core/Precision.h"

#include <ostream>

namespace DlSystem {
namespace {

std::ostream& WriteCode(std::ostream& stream, unsigned code)
{
    // Replaces every flag, so a caller's showbase cannot add a second 0x.
    const std::ios_base::fmtflags flags = stream.flags(std::ios_base::hex);
    stream << "0x" << code;
    stream.flags(flags);
    return stream;
}

} // namespace

std::ostream& operator<<(std::ostream& stream, Precision precision)
{
    return WriteCode(stream, static_cast<unsigned>(precision));
}

std::ostream& operator<<(std::ostream& stream, QuantizationStrategy strategy)
{
    return WriteCode(stream, static_cast<unsigned>(strategy));
}

} // namespace DlSystem
