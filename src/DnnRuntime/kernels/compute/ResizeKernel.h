// What the two resize filters share: their dimensions, their work size and the rule for their scales.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class ResizeKernel : public GPUNeuralNetworkKernel {
protected:
    struct Axis {
        // A scale of 0 is derived from the sizes.
        Axis(size_t inputSize, size_t outputSize, float givenScale, bool alignCorners);

        size_t input;
        size_t output;
        float fillingScale; // the one at which the input just fills the output
        float scale;        // output positions per input position
    };

    // The dimensions are (H, W, C).
    ResizeKernel(const ContextPtr& context, const char* name, const Dims& inputDims, const Dims& outputDims,
                 float padValue, bool maintainAspectRatio, float scaleHeight, float scaleWidth, bool alignCorners);

    Axis m_Height;
    Axis m_Width;
    float m_PadValue;
    bool m_MaintainAspectRatio;
    bool m_AlignCorners;
};

} // namespace DnnRuntime
