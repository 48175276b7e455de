// Whole networks as host graphs, with random weights.
#pragma once

#include "host/Graph.h"

namespace test {

struct HostNetwork {
    VeltoHost::Graph graph;
    size_t weightBytes = 0;
};

// One of each common layer, on a 12 x 12 image of three channels.
HostNetwork SmallClassifier();

// Alternating 1 x 1 convolutions and poolings, none of which can be fused away.
HostNetwork Chain(size_t layers);

// These take 224 x 224 images and tell 1,000 classes apart.
HostNetwork MobileNetV2();
HostNetwork ResNet18();
HostNetwork SqueezeNet();

} // namespace test
