// How the values of each operand type are stored. A double holds any of them exactly.
#pragma once

#include "velto/Types.h"

#include <cstddef>

namespace VeltoHost {

struct ElementFormat {
    size_t size;
    bool quantized;
    // False, with nothing stored, for a value that an integer type cannot hold.
    bool (*store)(double value, uint8_t* element);
    double (*load)(const uint8_t* element);
};

// Throws HostError for an unknown type.
const ElementFormat& FormatOf(mvx::velto::OperandType type);

} // namespace VeltoHost
