/*
 * Checks deconvolution layers against a reference implementation and pins which kernel each
 * geometry selects. A ConvolutionCase supplies the input, weights, bias and parameters to both
 * sides, so the two cannot drift apart. Accepted geometries run through a whole network and are
 * compared within the tolerance of the mode. Refused ones must fail when the network is built,
 * with a message that names the reason, and one case calls the kernel factory directly.
 */
#include "DnnRuntime/kernels/convolution/DeconvolutionKernels.h"
#include "support/ConvolutionCase.h"
#include "support/Driver.h"
#include "support/KernelFixture.h"
#include "support/LayerFixture.h"

namespace test {
namespace {

using DlSystem::ErrorCode;

// The caller passes the output shape, so a refused geometry can be added without computing one.
// Weights and bias share one precision.
Deconvolution& AddDeconvolution(Network& net, const ConvolutionCase& c, const Dims& output,
                                Precision weights = Precision::Float32)
{
    return net.Append(Deconvolution("y", output, net.NextId(), "x", "y", c.Parms(),
                                    ToSpan(c.DeconvolutionWeights(), weights), ToSpan(c.Bias(), weights)));
}

void ExpectResult(const ConvolutionCase& c, Mode mode, const std::string& kernel)
{
    const Tensor expected = reference::Deconvolve(c.Input(), c.DeconvolutionWeights(), c.Bias(), c.Parms());
    Network net(mode);
    net.Input("x", c.Input(), Stored::DirtyImage);
    AddDeconvolution(net, c, expected.dims, mode == Mode::HalfTensors ? Precision::Float16 : Precision::Float32);
    EXPECT_TRUE(net.Gives("y", expected)) << c;
    // One kernel is expected for each image of the batch, so an input of 2x4x7x3 needs two.
    EXPECT_EQ(net.CountKernels("deconvolution_" + kernel), expected.Batch()) << c;
}

// One group with a stride equal to the window takes the non-overlapping kernel. Depthwise needs as
// many groups as inputs and outputs, so 2 channels to 4 outputs in 2 groups goes by group.
TEST(DeconvolutionLayer, MatchesTheDefinition)
{
    const struct {
        ConvolutionCase geometry;
        const char* kernel;
    } cases[] = {
        // input, outputs, window, stride, padding, groups
        {{{2, 4, 7, 3}, 5, {3, 3}, {2, 2}, {1, 1}}, "overlapping"},
        {{{1, 3, 6, 9}, 4, {7, 7}, {3, 3}}, "overlapping"},
        {{{1, 1, 1, 1}, 1, {4, 4}, {1, 1}, {1, 1}}, "overlapping"},
        {{{1, 37, 43, 4}, 12, {2, 2}}, "overlapping"}, // its range is rounded up
        {{{2, 3, 11, 6}, 7, {2, 2}, {2, 2}}, "non_overlapping"},
        {{{1, 4, 3, 4}, 4, {3, 3}, {3, 3}, {2, 2}}, "non_overlapping"},
        {{{2, 3, 5, 6}, 6, {3, 3}, {2, 2}, {1, 1}, 6}, "depthwise_overlapping"},
        {{{1, 6, 2, 3}, 3, {5, 5}, {2, 2}, {0, 0}, 3}, "depthwise_overlapping"},
        {{{2, 3, 4, 6}, 6, {3, 3}, {2, 2}, {1, 1}, 2}, "by_group_overlapping"}, // groups that end inside a pixel
        {{{1, 5, 2, 21}, 15, {4, 4}, {3, 3}, {2, 2}, 3}, "by_group_overlapping"},
        {{{1, 2, 3, 2}, 4, {2, 2}, {2, 2}, {0, 0}, 2}, "by_group_overlapping"},
    };
    for (const auto& [c, kernel] : cases) {
        for (const Mode mode : kAllModes)
            ExpectResult(c, mode, kernel);
    }
}

// The fallback by group must give the same numbers, so only the expected kernel name depends on
// the device.
TEST(DeconvolutionLayer, FitsADepthwiseFilterOnEachDevice)
{
    const bool fits = DriverProfile() != "SmallImages";
    ExpectResult({{1, 2, 1, 255}, 255, {4, 4}, {2, 2}, {1, 1}, 255}, Mode::Float,
                 fits ? "depthwise_overlapping" : "by_group_overlapping");
}

TEST(DeconvolutionLayer, RefusesWhatItWouldGetWrong)
{
    const struct {
        ConvolutionCase geometry;
        const char* text;
    } cases[] = {
        {{{2, 2, 4}, 4, {2, 2}, {3, 3}}, "stride 3 should be <= size 2"},
        {{{2, 2, 4}, 4, {3, 2}}, "both directions"},
        {{{2, 2, 4}, 4, {2, 2}, {1, 2}}, "both directions"},
        {{{2, 2, 4}, 4, {2, 2}, {1, 1}, {1, 0}, 4}, "both directions"},
        {{{2, 2, 4}, 4, {2, 2}, {1, 1}, {0, 0}, 1, {2, 2}}, "no dilation"},
        {{{2, 2, 2}, 4, {2, 2}, {1, 1}, {0, 0}, 4}, "Maximum packed channels"},
        {{{2, 2, 4}, 5, {2, 2}, {1, 1}, {0, 0}, 2}, "4 to 5 channels in 2 group"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", c.geometry.Input());
        // A 2x2 input with window 2 and stride 1 gives (2 - 1) * 1 + 2 = 3 each way. Cases with
        // another geometry declare 3x3 too, so their parameters must be refused before the shape
        // is.
        AddDeconvolution(net, c.geometry, {3, 3, c.geometry.outputs});
        EXPECT_RAISES(net.Build("y"), ErrorCode::GpuLayerParamInvalid, c.text);
    }
}

// No layer passes on an input without channels, but the factory takes 0 groups over 0 channels for depthwise.
TEST(DeconvolutionLayer, FactoryRefusesZeroGroups)
{
    // Groups, channels and outputs are all 0 and therefore equal, which is what makes this count
    // as depthwise.
    const ConvolutionCase c{{2, 2, 0}, 0, {2, 2}, {1, 1}, {0, 0}, 0};
    const ConvolutionCase weights{{2, 2, 1}, 1, {2, 2}}; // so that no check of their shape refuses them first
    const Deconvolution layer("y", {{3, 3, 0}}, 1, "x", "y", c.Parms(), ToSpan(weights.DeconvolutionWeights()),
                              ToSpan(weights.Bias()));
    const DnnRuntime::DeconvolutionKernelFactory factory(MakeContext());
    EXPECT_RAISES(factory.Create(layer, c.input, true), ErrorCode::GpuLayerParamInvalid, "at least one group");
}

} // namespace
} // namespace test
