// Damages a sound graph as a string of bytes dictates, and checks that the accelerator survives it.
#pragma once

#include "system/graphs/GraphPlan.h"

namespace graphs {

// What is changed, where, and to what. Any bytes will do.
struct Damage {
    uint8_t kind;
    uint8_t operation;
    uint8_t operand;
    uint8_t element;
    uint8_t value;

    void ApplyTo(GraphPlan& plan) const;
};

enum class Survival {
    Refused,       // by the support check; whatever creation and execution then did, they returned
    Supported,     // but too large to try, or the host has no data for an input
    Ran,           // supported, created and executed
    BrokenPromise, // supported, but failed
};

// A host need not ask first, so a small graph is created and executed whatever the support check says.
Survival Endure(const GraphPlan& plan);

} // namespace graphs
