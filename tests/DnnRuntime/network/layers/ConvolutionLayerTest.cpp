/*
 * Checks convolution layers against a reference over many geometries, and checks which kernel the
 * runtime picks for them. A ConvolutionCase supplies the input, weights, bias and parameters as
 * well as the expected result, and AddConvolution turns it into a layer "y" that reads "x". The
 * tests build on that pair: the first compares results, the second looks at whether a following
 * activation is absorbed, the third matches kernel names per device profile, and the last expects
 * the build to refuse a geometry.
 */
#include "support/ConvolutionCase.h"
#include "support/Driver.h"
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"

#include <gmock/gmock.h>

namespace test {
namespace {

using DlSystem::ErrorCode;
using DlSystem::PaddingSizeStrategy;
using DlSystem::PaddingType;
using testing::EndsWith;
using testing::StartsWith;

// The output shape is passed in, not derived, so that a test can ask for a wrong one. Weights and
// bias share one precision. The returned layer can still be changed until the network is built.
Convolutional& AddConvolution(Network& net, const ConvolutionCase& c, const Dims& output,
                              Precision weights = Precision::Float32)
{
    return net.Append(Convolutional("y", output, net.NextId(), "x", "y", c.Parms(), ToSpan(c.Weights(), weights),
                                    ToSpan(c.Bias(), weights)));
}

TEST(ConvolutionLayer, MatchesTheDefinition)
{
    // Pairs are height first. The second case gives (9 + 2 * 1 - 2) / 3 + 1 = 4 rows and (11 + 2 *
    // 3 - 5) / 2 + 1 = 7 columns, so its output is {1, 4, 7, 9}.
    const struct {
        ConvolutionCase geometry;
        Stored stored = Stored::DirtyImage;
    } cases[] = {
        // input, outputs, window, stride, padding, groups, dilation
        {{{2, 7, 9, 5}, 6, {3, 3}, {1, 1}, {1, 1}}},
        {{{1, 9, 11, 6}, 9, {2, 5}, {3, 2}, {1, 3}}, Stored::Buffer},
        {{{4, 1, 3}, 1, {3, 1}}, Stored::Btf},
        {{{1, 1, 1, 18}, 7, {1, 1}}, Stored::Feature},
        {{{1, 5, 6, 7}, 5, {1, 1}, {2, 1}, {1, 2}}},
        {{{1, 9, 12, 2}, 3, {3, 2}, {1, 2}, {2, 3}, 1, {2, 3}}},
        {{{2, 5, 6, 16}, 24, {3, 3}, {1, 1}, {1, 1}, 2}},
        {{{1, 17, 21, 3}, 10, {7, 7}, {2, 2}, {3, 3}}},
        {{{1, 6, 6, 30}, 32, {3, 3}, {1, 1}, {1, 1}}}, // enough weights for the GPU to rearrange
        {{{2, 6, 7, 6}, 6, {3, 3}, {1, 1}, {1, 1}, 6}},
        {{{1, 9, 9, 3}, 3, {3, 3}, {2, 2}, {2, 2}, 3, {2, 2}}},
        {{{1, 4, 5, 1}, 1, {2, 2}}}, // depthwise too
        {{{1, 4, 5, 1}, 6, {2, 2}}},
        {{{2, 5, 4, 5}, 4, {5, 3}, {1, 1}, {2, 1}, 1, {1, 1}, PaddingType::Reflect}, Stored::Buffer},
        {{{1, 1, 3, 4}, 4, {3, 3}, {1, 1}, {1, 5}, 1, {1, 1}, PaddingType::Reflect}}, // reflected more than once
        {{{1, 8, 8, 4}, 8, {3, 3}, {2, 2}, {0, 0}, 1, {1, 1}, PaddingType::Zero, PaddingSizeStrategy::Same}},
    };
    for (const auto& [c, stored] : cases) {
        const Tensor expected = c.Convolved();
        for (const Mode mode : kAllModes) {
            Network net(mode);
            net.Input("x", c.Input(), stored);
            // 16-bit weights are handed over in HalfTensors mode alone; the other modes start from
            // 32-bit ones, so both kinds are covered.
            AddConvolution(net, c, expected.dims, mode == Mode::HalfTensors ? Precision::Float16 : Precision::Float32);
            EXPECT_TRUE(net.Gives("y", expected)) << c;
        }
    }
}

TEST(ConvolutionLayer, TakesTheActivationUnlessGroupedOrRgb)
{
    const struct {
        ConvolutionCase geometry;
        // How many activation kernels should remain. With as many groups as channels, 8 of 8, the
        // activation is still absorbed; 2 groups, or an input of three channels, leave it a kernel
        // of its own.
        size_t standalone;
    } cases[] = {
        {{{2, 4, 5, 8}, 8, {3, 3}}, 0},
        {{{1, 4, 5, 8}, 8, {3, 3}, {1, 1}, {0, 0}, 8}, 0},
        {{{1, 4, 5, 8}, 8, {3, 3}, {1, 1}, {0, 0}, 2}, 1},
        {{{1, 4, 5, 3}, 8, {3, 3}}, 1},
    };
    for (const auto& [c, standalone] : cases) {
        const Tensor expected = reference::Activate(reference::Convolve(c.Input(), c.Weights(), {}, c.Parms()),
                                                    DlSystem::ActivationFunction::ActFunc::Relu);
        Network net;
        net.Input("x", c.Input());
        // The expected result is computed without a bias, so the one AddConvolution attached has
        // to go before the build.
        AddConvolution(net, c, expected.dims).bias = nullptr;
        net.Add<Neuron>("z", expected.dims, "y").activation = DlSystem::ActivationFunction::ActFunc::Relu;
        EXPECT_TRUE(net.Gives("z", expected)) << c;
        EXPECT_EQ(net.CountKernels("activate_image"), standalone) << c;
    }
}

TEST(ConvolutionLayer, ChoosesItsKernelOnEachDevice)
{
    const ConvolutionCase::Pair one{1, 1};
    // Some rows come in pairs one step apart that pin down where the choice switches: heights 22
    // and 23 in Float, or widths 35 and 36 on G09. Moving such a threshold fails on the name even
    // if the result stays right.
    const struct {
        const char* profile;
        Mode mode;
        ConvolutionCase geometry;
        // The end of the kernel's name. "reads_1x1" does not match "reads_1x1_fp16", but
        // "horizontal_reduced_reads" also accepts a name ending in "rgb_horizontal_reduced_reads".
        const char* kernel;
    } cases[] = {
        {"default", Mode::Float, {{3, 100, 4}, 4, {3, 3}, one, one}, "horizontal_reduced_reads"},
        {"default", Mode::Hybrid, {{3, 6, 3}, 3, {3, 3}, one, one, 3}, "depthwise_stride_1"},
        {"default", Mode::Half, {{3, 6, 3}, 3, {3, 3}, {1, 2}, one, 3}, "depthwise_fp16"},
        {"default", Mode::Float, {{3, 6, 3}, 3, {3, 3}, {1, 2}, one, 3}, "reads_depthwise"},
        {"default", Mode::Half, {{3, 6, 3}, 3, {3, 3}, one, one, 3}, "depthwise_stride_1_fp16"},
        {"default", Mode::Float, {{5, 6, 3}, 4, {3, 3}, one, one, 1, {2, 1}}, "horizontal_reduced_reads"},
        {"default", Mode::Float, {{3, 6, 3}, 4, {1, 1}}, "rgb_horizontal_reduced_reads"},
        {"default", Mode::Half, {{3, 6, 3}, 4, {3, 3}}, "horizontal_reduced_reads_fp16"},
        {"default", Mode::Float, {{8, 8, 16}, 64, {1, 1}}, "reads_1x1"},
        {"default", Mode::Half, {{8, 8, 16}, 64, {1, 1}}, "load_constant_1x1"},
        {"default", Mode::Half, {{8, 8, 24}, 64, {1, 1}}, "reads_1x1_fp16"},
        {"default", Mode::Half, {{24, 16, 16}, 64, {1, 1}}, "reads_1x1_fp16"},
        {"default", Mode::Half, {{24, 17, 16}, 64, {1, 1}}, "load_constant_1x1"},
        {"default", Mode::Half, {{4, 8, 5}, 4, {1, 7}, {2, 1}, {0, 3}}, "load_constant_7x1"},
        {"default", Mode::Half, {{5, 9, 6}, 7, {3, 3}, {2, 1}, one}, "load_constant_3x3"},
        {"default", Mode::Half, {{4, 8, 5}, 4, {3, 3}, {1, 2}}, "horizontal_reduced_reads_fp16"},
        {"default", Mode::Float, {{22, 6, 4}, 16, {3, 3}, one, one}, "by_constants_4_outputs"},
        {"default", Mode::Float, {{23, 6, 4}, 16, {3, 3}, one, one}, "horizontal_reduced_reads"},
        {"default", Mode::Float, {{4, 8, 4}, 256, {3, 3}, one, one}, "horizontal_reduced_reads"},
        {"default", Mode::Half, {{4, 6, 4}, 16, {2, 2}}, "horizontal_reduced_reads_fp16"},
        {"default", Mode::Half, {{4, 7, 4}, 16, {2, 2}}, "by_constants_4_outputs_fp16"},
        {"G17", Mode::Half, {{24, 16, 16}, 64, {1, 1}}, "load_constant_1x1"},
        {"G17", Mode::Half, {{48, 17, 16}, 64, {1, 1}}, "reads_1x1_fp16"},
        {"G10", Mode::Float, {{2, 100, 4}, 4, {3, 3}, one, one}, "5_outputs_stride_1"},
        {"G10", Mode::Float, {{2, 6, 4}, 16, {3, 3}, one, one}, "by_constants_4_outputs"},
        {"G10", Mode::Float, {{2, 9, 4}, 4, {3, 3}, one, one}, "horizontal_reduced_reads"},
        {"G09", Mode::Float, {{8, 8, 4}, 256, {3, 3}, one, one}, "ch_dim_2"},
        {"G09", Mode::Float, {{9, 8, 4}, 256, {3, 3}, one, one}, "5_outputs_stride_1"},
        {"G09", Mode::Float, {{4, 10, 4}, 256, {3, 3}, {2, 2}, one}, "5_outputs"}, // small, but not at stride 1
        {"G09", Mode::Float, {{46, 26, 4}, 384, {3, 3}, {2, 2}, one}, "horizontal_reduced_reads"},
        {"G09", Mode::Float, {{2, 6, 4}, 16, {3, 3}, one, one}, "5_outputs_stride_1"},
        {"G09", Mode::Half, {{2, 35, 5}, 6, {3, 3}, one, one}, "5_outputs_stride_1_fp16"},
        {"G09", Mode::Half, {{2, 36, 5}, 6, {3, 3}, one, one}, "horizontal_reduced_reads_fp16"},
    };
    for (const auto& [profile, mode, c, kernel] : cases) {
        // A run covers the rows of the driver at hand. A profile that is not in the table skips
        // them all and the test passes.
        if (DriverProfile() != profile)
            continue;
        const Tensor expected = c.Convolved();
        Network net(mode);
        net.Input("x", c.Input());
        AddConvolution(net, c, expected.dims);
        EXPECT_TRUE(net.Gives("y", expected)) << c;
        // Names are read after Gives because the kernels are chosen when the network is built.
        // Contains and AllOf need no using declaration: their matcher arguments bring in namespace
        // testing through argument-dependent lookup.
        EXPECT_THAT(net.KernelNames(), Contains(AllOf(StartsWith("convolution_"), EndsWith(kernel)))) << c;
    }
}

TEST(ConvolutionLayer, RefusesWhatItWouldGetWrong)
{
    // The two cases with 2 groups leave 6 / 2 = 3 channels per group, first on the input side and
    // then on the output side, while the 8 and 12 per group used earlier are accepted. In the
    // folded case, 9000 pixels of 8 channels make a row of 18000 texels, twice that of the input.
    const struct {
        ConvolutionCase geometry;
        Dims output;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{{4, 8}, 4, {1, 1}}, {4, 4}, ErrorCode::GpuLayerParamInvalid, "rank 3"},
        {{{1, 1, 6}, 8, {1, 1}, {1, 1}, {0, 0}, 2},
         {1, 1, 8},
         ErrorCode::GpuLayerParamInvalid,
         "4.  input channels: 6 number of groups: 2"},
        {{{1, 1, 8}, 6, {1, 1}, {1, 1}, {0, 0}, 2},
         {1, 1, 6},
         ErrorCode::GpuLayerParamInvalid,
         "4.  output channels: 6 number of groups: 2"},
        {{{2, 2, 4}, 4, {1, 1}, {1, 1}, {1, 1}, 4, {1, 1}, PaddingType::Reflect},
         {4, 4, 4},
         ErrorCode::GpuKernelParamInvalid,
         ""},
        {{{1, 1, 4}, 4, {1, 1}, {1, 40000}}, {1, 1, 4}, ErrorCode::GpuKernelParamInvalid, "40000"},
        {{{1, 9000, 4}, 8, {1, 1}}, {1, 9000, 8}, ErrorCode::GpuInvalidArrangement, ""}, // the output is folded
        {{{2, 1, 1, 4}, 4, {1, 1}}, {3, 1, 1, 4}, ErrorCode::GpuLayerParamInvalid, "batch size"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", c.geometry.Input());
        AddConvolution(net, c.geometry, c.output);
        // The layer is added without complaint even when its shapes disagree; the error is
        // expected from the build.
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

} // namespace
} // namespace test
