// What a network record knows of one named buffer.
#pragma once

#include "core/Dims.h"
#include "core/Precision.h"
#include "core/network/LayerCodes.h"

#include <string>
#include <utility>
#include <vector>

namespace DlSystem {

struct BufferInfo {
    // A name and a shape are enough. The axes default to an empty list, and the buffer type is not
    // an argument: it starts as Default and changes only by assignment to the member.
    BufferInfo(std::string name, Dims dims, Precision precision = Precision::Float32,
               std::vector<AxisAnnotation> axes = {})
        : name(std::move(name)), dims(std::move(dims)), precision(precision), axis_order(std::move(axes))
    {}

    const std::string& Name() const { return name; }
    // Returns the precision code itself, not a byte count.
    Precision DataSize() const { return precision; }
    void Dump() const;

    std::string name;
    Dims dims;
    Precision precision;
    std::vector<AxisAnnotation> axis_order;
    BufferType type = BufferType::Default;
};

} // namespace DlSystem
