// Bilinear resize. The scaled input starts at the output's top left corner; where a kept aspect ratio makes it end
// early, the pad value follows.
#pragma once

#include "DnnRuntime/kernels/compute/ResizeKernel.h"

namespace DnnRuntime {

class BilinearFilterKernel final : public ResizeKernel {
public:
    BilinearFilterKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims, float padValue,
                         bool maintainAspectRatio, float scaleHeight, float scaleWidth, bool alignCorners)
        : ResizeKernel(context, "bilinear_filter", inputDims, outputDims, padValue, maintainAspectRatio, scaleHeight,
                       scaleWidth, alignCorners)
    {}

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
