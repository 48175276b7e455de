// Takes a planned graph through the accelerator, and judges what comes out.
#pragma once

#include "system/graphs/GraphPlan.h"

namespace graphs {

enum class Outcome { Refused, NotCreated, Failed, Wrong, Right };

struct Verdict {
    Outcome outcome;
    std::string details; // what was wrong, and the errors that were logged
};

bool IsSupported(const GraphPlan& plan);

// The debug log of a support check that refuses an operation; empty if it refuses none.
std::string WhyRefused(const GraphPlan& plan);

// Executes it twice, so that whatever one execution leaves behind shows.
Verdict Judge(const GraphPlan& plan);

std::ostream& operator<<(std::ostream& out, Outcome outcome);

} // namespace graphs
