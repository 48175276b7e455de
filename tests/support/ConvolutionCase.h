// The geometry of a convolution or deconvolution as a row of a test table, and seeded data for it.
#pragma once

#include "support/reference/Convolution.h"

namespace test {

struct ConvolutionCase {
    struct Pair {
        int32_t y;
        int32_t x;
    };

    Dims input;
    uint32_t outputs;
    Pair window;
    Pair stride = {1, 1};
    Pair padding = {0, 0};
    uint32_t groups = 1;
    Pair dilation = {1, 1};
    DlSystem::PaddingType paddingType = DlSystem::PaddingType::Zero;
    DlSystem::PaddingSizeStrategy strategy = DlSystem::PaddingSizeStrategy::ExplicitFloor;

    DlSystem::ConvParms Parms() const
    {
        // Pairs hold y first, but these parameters take x first: a window of {3, 5} is passed as
        // 5, 3.
        return {outputs,  window.x, window.y, padding.x, padding.y,         paddingType,
                strategy, stride.x, stride.y, groups,    Count(dilation.x), Count(dilation.y)};
    }

    // Input, weights and bias have seeds of their own, so they do not repeat one another's values,
    // while repeated calls must agree for Convolved to match a test's own Input().
    Tensor Input() const { return Random(input, 1); }
    // A filter sees the input channels of its group: 8 channels in 2 groups give a third dimension
    // of 4.
    Tensor Weights() const { return Random({Count(window.y), Count(window.x), input.back() / groups, outputs}, 2); }
    Tensor DeconvolutionWeights() const
    {
        // Here the groups divide the outputs, not the input channels.
        return Random({Count(window.y), Count(window.x), input.back(), outputs / groups}, 2);
    }
    Tensor Bias() const { return Random({outputs}, 3); }
    Tensor Convolved() const { return reference::Convolve(Input(), Weights(), Bias(), Parms()); }

    friend std::ostream& operator<<(std::ostream& stream, const ConvolutionCase& c)
    {
        return stream << DlSystem::DimString(c.input) << " to " << c.outputs << ", window " << c.window.y << 'x'
                      << c.window.x << ", stride " << c.stride.y << 'x' << c.stride.x;
    }

private:
    static uint32_t Count(int32_t value) { return static_cast<uint32_t>(value); }
};

} // namespace test
