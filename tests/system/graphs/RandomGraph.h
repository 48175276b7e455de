// Seeded random graphs of up to eight host operations, with the results that they should give.
#pragma once

#include "system/graphs/GraphBuilder.h"

namespace graphs {

struct RandomGraphOptions {
    // Each operation leaves a graph that passes this. With the support check here, every graph is supported.
    GraphBuilder::Filter filter = [](const GraphPlan&) { return true; };

    // If set, shapes and parameters are often stretched to about this width of an image, or to a few times that.
    size_t imageWidth = 0;
};

GraphPlan RandomGraph(unsigned seed, const RandomGraphOptions& options = {});

// Those that the graphs are made of.
std::vector<Op> RandomOperationTypes();

} // namespace graphs
