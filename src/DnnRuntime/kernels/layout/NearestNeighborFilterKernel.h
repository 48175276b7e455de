// Nearest-neighbour resize. The scaled input is centred in the output, and the border around it takes the pad value.
#pragma once

#include "DnnRuntime/kernels/compute/ResizeKernel.h"

namespace DnnRuntime {

class NearestNeighborFilterKernel final : public ResizeKernel {
public:
    NearestNeighborFilterKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                                float padValue, bool maintainAspectRatio, float scaleHeight, float scaleWidth,
                                bool alignCorners)
        : ResizeKernel(context, "nearest_neighbor_filter", inputDims, outputDims, padValue, maintainAspectRatio,
                       scaleHeight, scaleWidth, alignCorners)
    {}

private:
    // Where the scaled input lies along one axis of the output.
    struct Box {
        explicit Box(const Axis& axis);

        float size;
        float start;
        float end;
    };

    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
