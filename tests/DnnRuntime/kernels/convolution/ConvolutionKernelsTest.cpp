/*
 * Checks the convolution kernels against a plain reference convolution, then the geometry they
 * refuse, the work sizes they choose and the order in which their weights are stored. A
 * ConvolutionCase describes the geometry and supplies input, weights, bias and the expected
 * result; ArgumentsFor turns it into kernel arguments, and ExpectResult creates, fuses, runs and
 * compares. The expected work sizes depend on the driver profile, so those tables have a column
 * for each series of devices. Driver settings and counters outlive a single kernel, so tests that
 * use them reset the driver first.
 */
#include "DnnRuntime/kernels/convolution/ConvolutionKernelFactory.h"
#include "DnnRuntime/kernels/convolution/DrivenByConstantsKernel.h"
#include "DnnRuntime/kernels/convolution/LoadConstantKernel.h"
#include "DnnRuntime/kernels/convolution/ReducedReadsKernel.h"
#include "DnnRuntime/kernels/layout/HwcToHcwConversionKernel.h"
#include "support/ConvolutionCase.h"
#include "support/Driver.h"
#include "support/KernelFixture.h"
#include "support/reference/Activation.h"

namespace test {
namespace {

using namespace DnnRuntime;
using DlSystem::Precision;
using Arguments = ConvolutionKernelBase::Arguments;
using Create = ConvolutionKernelPtr (*)(const Arguments&);
using Cases = std::vector<ConvolutionCase>;

// Builds the arguments for group 0 of a case. The output's height and width are computed from the
// convolution parameters, so padding, stride and dilation are already accounted for. The precision
// applies only to the stored weights and bias, not to the arithmetic of the context.
Arguments ArgumentsFor(const ContextPtr& context, const ConvolutionCase& c, Precision precision = Precision::Float32)
{
    const DlSystem::ConvParms parms = c.Parms();
    const Dims output{parms.CalcOutputHeight(Int(c.input[0])), parms.CalcOutputWidth(Int(c.input[1])), c.outputs};
    return {context,
            parms,
            0,
            c.input,
            output,
            GpuWeights::Create(ToSpan(c.Weights(), precision)),
            GpuWeights::Create(ToSpan(c.Bias(), precision))};
}

// Slice by slice, each after `padding` columns of zeros.
Tensor InHcwOrder(const Tensor& image, size_t padding)
{
    // Only the width grows by the padding. For a 4 x 7 x 6 image and a padding of 1, the rows
    // become 8 columns wide and the 6 channels fill two slices, so the result has the dimensions
    // {4, 8, 8}.
    const size_t width = image.Width() + padding;
    const size_t slices = PackedChannels(image.Channels());
    const Tensor rows = Generate({image.Height(), slices, width, 4}, [&](const Dims& i) {
        // The padding test comes first because the column is unsigned, and subtracting the padding
        // from a smaller one would wrap. Channels past the last real one, such as 6 and 7 of a
        // 6-channel image, become zeros as well.
        const size_t channel = 4 * i[1] + i[3];
        return i[2] < padding || channel >= image.Channels() ? 0.0 : image.At(0, i[0], i[2] - padding, channel);
    });
    // The values were generated with the slices outside the columns. Relabelling them as height,
    // width and channels leaves their order alone, so they can be used as an ordinary image
    // tensor.
    return {{image.Height(), width, 4 * slices}, rows.values};
}

// Fuses all that the kernel takes, with a batch norm or a PReLU, and does the same to `expected`.
void Fuse(ConvolutionKernelBase& kernel, bool batchNorm, Tensor& expected)
{
    // One scale and one shift for each output channel. The same scales serve as the slopes of the
    // PReLU.
    const Tensor scales = Random({expected.Channels()}, 4);
    const Tensor shifts = Random({expected.Channels()}, 5);
    if (kernel.SupportsPreluAndBatchNorm()) {
        if (batchNorm)
            kernel.SetBatchNormParameters(*GpuWeights::Create(ToSpan(scales)), *GpuWeights::Create(ToSpan(shifts)));
        else
            kernel.SetPreluParameter(*GpuWeights::Create(ToSpan(scales)));
        // The batch norm scales and shifts every value, while the PReLU scales the negative ones
        // and passes the rest unchanged.
        expected = Generate(expected.dims, [&](const Dims& i) {
            const double x = expected.At(i);
            return batchNorm ? x * scales.values[i[2]] + shifts.values[i[2]] : x < 0 ? x * scales.values[i[2]] : x;
        });
    }
    if (kernel.SupportsActivationFunctions()) {
        const DlSystem::ActivationFunction clamp(DlSystem::ActivationFunction::ActFunc::Clamp, 0, 0, -2, 4);
        kernel.SetActivationFunction(clamp);
        // The clamp is applied to values that have already been scaled. Swapping the two steps
        // would give other results wherever a scale moves a value across a bound.
        expected = reference::Activate(expected, clamp);
    }
}

// In a float context all data is exact in half, so even the half programs are held to the float tolerance.
void ExpectResult(const ContextPtr& context, Create create, const ConvolutionCase& c, Precision precision,
                  Mode mode = Mode::Float)
{
    // This is a copy of its own, so the loop over the groups below can advance the group index in
    // it.
    Arguments arguments = ArgumentsFor(context, c, precision);
    Tensor expected = c.Convolved();
    ConvolutionKernelPtr kernel = create(arguments);
    // The precision also picks what is fused: a batch norm with Float32 weights, a PReLU with
    // Float16. Callers run both precisions to cover both. Kernels that work group by group get
    // nothing fused, since the ones created in the loop below would lack it.
    if (!kernel->GroupsAreUsed())
        Fuse(*kernel, precision == Precision::Float32, expected);

    // A kernel that reads HCW order expects the horizontal padding as real columns of zeros in its
    // input.
    const Tensor input = kernel->NeedsHcwImageArrangement() ? InHcwOrder(c.Input(), UInt(c.padding.x)) : c.Input();
    Tensor output = RunKernel(kernel, {input})[0];
    // Group 0 has already run. With three groups the loop creates kernels for groups 1 and 2, and
    // it is not entered if the kernel does not work by groups.
    while (kernel->GroupsAreUsed() && ++arguments.groupIndex < c.groups) {
        const ConvolutionKernelPtr next = create(arguments);
        // All groups write into the first kernel's output tensor, so the last download holds the
        // channels of every group. This must be set before the run.
        next->SetOutputTensor(kernel->GetOutputTensor(0), 0);
        output = RunKernel(next, {input})[0];
    }
    // The output is padded to whole slices, so it is cut back to the real number of channels
    // before the comparison.
    EXPECT_TRUE(Matches(Unpadded(output, c.outputs), expected, Tolerance(mode)))
        << kernel->GetName() << ": " << c << ", padding " << c.padding.x << ", " << mode;
}

// The left list is taken by value, so joining leaves the named lists below unchanged and they can
// be used for several families.
Cases operator+(Cases a, const Cases& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ConvolutionKernels, EveryProgramMatchesTheDefinition)
{
    // input, outputs, window, stride, padding, groups, dilation
    const Cases stride1 = {
        {{5, 13, 6}, 7, {3, 3}, {1, 1}, {1, 1}},
        {{6, 9, 9}, 5, {2, 6}, {2, 1}, {1, 2}},
        {{3, 1, 5}, 3, {3, 1}},
    };
    const Cases strided = {
        {{5, 15, 6}, 7, {3, 3}, {2, 2}, {1, 1}},
        {{4, 23, 5}, 9, {2, 7}, {1, 3}, {0, 4}},
        {{4, 22, 2}, 2, {2, 2}, {3, 4}},
        {{4, 8, 5},
         4,
         {3, 3},
         {2, 2},
         {0, 0},
         1,
         {1, 1},
         DlSystem::PaddingType::Zero,
         DlSystem::PaddingSizeStrategy::Same},
    };
    const Cases dilated = {{{7, 16, 5}, 6, {2, 3}, {1, 2}, {2, 3}, 1, {3, 2}}};
    // Three groups, each with 8 input and 4 output channels, so that every group fills exactly one
    // output slice.
    const Cases grouped = {{{4, 7, 24}, 12, {3, 3}, {1, 1}, {1, 1}, 3}};
    // The middle case adds stride, padding and two groups to a 1 x 1 window. The last one has 26
    // outputs, which make seven slices with the last half full.
    const Cases pointwise = {
        {{3, 9, 7}, 6, {1, 1}}, {{5, 9, 16}, 8, {1, 1}, {2, 3}, {1, 1}, 2}, {{1, 3, 5}, 26, {1, 1}}};
    const Cases rgb = {{{9, 37, 3}, 6, {7, 7}, {2, 2}, {3, 3}},
                       {{4, 11, 3}, 24, {3, 3}, {1, 1}, {1, 1}},
                       {{4, 19, 3}, 5, {3, 3}, {2, 2}}};
    // As many groups as there are input and output channels. Counts such as 6, 9 and 5 leave the
    // last slice partly filled.
    const Cases depthwise = {
        {{5, 9, 6}, 6, {3, 3}, {1, 1}, {1, 1}, 6},
        {{5, 10, 9}, 9, {2, 5}, {2, 1}, {0, 2}, 9},
        {{5, 11, 5}, 5, {3, 3}, {2, 2}, {1, 1}, 5},
        {{7, 17, 2}, 2, {3, 4}, {1, 3}, {2, 2}, 2, {2, 2}},
    };
    const Cases fixedWindows = {
        {{9, 15, 16}, 6, {1, 1}},
        {{4, 5, 6}, 7, {5, 5}, {1, 1}, {2, 2}},
        {{4, 5, 6}, 7, {1, 3}, {1, 1}, {0, 2}},
        {{7, 5, 6}, 7, {3, 1}, {2, 1}, {1, 0}},
        {{2, 9, 5}, 2, {1, 7}},
        {{4, 32, 5}, 2, {7, 1}, {1, 1}, {3, 0}},
    };

    // Each family lists kernels that accept the same geometry. The stride 1 kernels get no strided
    // cases and the ChDim2 kernel no grouped ones, because they refuse those; a case that is added
    // to a shared list must suit every family that uses it.
    const struct {
        std::vector<Create> creators;
        Cases cases;
    } families[] = {
        {{ConvolutionHorizontalReducedReadsKernel::Create, ConvolutionHorizontalReducedReadsFP16Kernel::Create,
          ConvolutionHorizontalReducedReadsHcwFP16Kernel::Create},
         stride1 + strided + grouped + dilated},
        {{ConvolutionHorizontalReducedReads5OutputsKernel::Create,
          ConvolutionHorizontalReducedReads5OutputsFP16Kernel::Create,
          ConvolutionHorizontalReducedReads6OutputsKernel::Create},
         stride1 + strided + grouped},
        {{ConvolutionHorizontalReducedReadsStride1Kernel::Create,
          ConvolutionHorizontalReducedReadsStride1FP16Kernel::Create,
          ConvolutionHorizontalReducedReads5OutputsStride1Kernel::Create,
          ConvolutionHorizontalReducedReads5OutputsStride1FP16Kernel::Create},
         stride1 + grouped},
        {{ConvolutionHorizontalReducedReadsChDim2Kernel::Create}, stride1},
        {{ConvolutionHorizontalReducedReads1x1Kernel::Create, ConvolutionHorizontalReducedReads1x1FP16Kernel::Create},
         pointwise},
        {{ConvolutionRGBHorizontalReducedReadsFP32Kernel::Create,
          ConvolutionRGBHorizontalReducedReadsFP16Kernel::Create},
         rgb},
        {{ConvolutionHorizontalReducedReadsDepthwiseFP32Kernel::Create,
          ConvolutionHorizontalReducedReadsDepthwiseFP16Kernel::Create},
         depthwise},
        {{ConvolutionReducedReadsDrivenByConstants4OutputsKernel::Create,
          ConvolutionReducedReadsDrivenByConstants4OutputsFP16Kernel::Create},
         stride1 + strided},
        {{ConvolutionLoadConstantKernel::Create}, fixedWindows + grouped},
    };
    const ContextPtr context = MakeContext();
    for (const auto& family : families) {
        for (const Create create : family.creators) {
            for (const ConvolutionCase& c : family.cases) {
                // The two precisions also differ in what is fused, so neither call can stand in
                // for the other.
                ExpectResult(context, create, c, Precision::Float32);
                ExpectResult(context, create, c, Precision::Float16);
            }
        }
    }
}

// The half programs read their fused scales and shifts in half, whether the context computes in half or in float.
TEST(ConvolutionKernels, FuseTheirScalesInHalfArithmetic)
{
    // Seven outputs leave one lane of the second slice unused. The kernels limited to 1 x 1
    // windows need the other case.
    const ConvolutionCase window{{5, 13, 6}, 7, {3, 3}, {1, 1}, {1, 1}};
    const ConvolutionCase point{{3, 9, 16}, 6, {1, 1}};
    const struct {
        Create create;
        ConvolutionCase geometry;
    } cases[] = {
        {ConvolutionHorizontalReducedReadsFP16Kernel::Create, window},
        {ConvolutionHorizontalReducedReadsStride1FP16Kernel::Create, window},
        {ConvolutionHorizontalReducedReads5OutputsFP16Kernel::Create, window},
        {ConvolutionHorizontalReducedReads5OutputsStride1FP16Kernel::Create, window},
        {ConvolutionHorizontalReducedReadsHcwFP16Kernel::Create, window},
        {ConvolutionReducedReadsDrivenByConstants4OutputsFP16Kernel::Create, window},
        {ConvolutionHorizontalReducedReads1x1FP16Kernel::Create, point},
        {ConvolutionLoadConstantKernel::Create, point},
    };
    const ContextPtr context = MakeContext(Mode::Half);
    for (const auto& [create, geometry] : cases) {
        ExpectResult(context, create, geometry, Precision::Float32, Mode::Half); // with a batch norm
        ExpectResult(context, create, geometry, Precision::Float16, Mode::Half); // with a PReLU
    }
}

TEST(ConvolutionKernels, WriteTheHcwOrderThatTheConversionWrites)
{
    const ContextPtr context = MakeContext();
    const ConvolutionCase c{{4, 7, 6}, 9, {3, 3}, {1, 1}, {1, 1}};
    // The conversion is first checked against InHcwOrder, and its result is then the input of the
    // kernels below. Its padding of 1 column is the horizontal padding of the case.
    const Tensor input = RunKernel(std::make_shared<HwcToHcwConversionKernel>(context, c.input, 1), {c.Input()})[0];
    EXPECT_TRUE(Matches(input, InHcwOrder(c.Input(), 1)));

    for (const Create create :
         {ConvolutionHorizontalReducedReadsHcwFP16Kernel::Create, ConvolutionLoadConstantKernel::Create}) {
        const ConvolutionKernelPtr kernel = create(ArgumentsFor(context, c));
        // The kernel must leave 2 columns of zeros before each slice of its output. The 4 x 7 x 9
        // result thus becomes {4, 9, 12}: 7 + 2 columns, and 9 channels padded to three slices.
        kernel->SetOutputInHcw(true, 2);
        EXPECT_TRUE(Matches(RunKernel(kernel, {input})[0], InHcwOrder(c.Convolved(), 2), Tolerance(Mode::Float)));
    }
}

TEST(ConvolutionKernels, RefuseGeometryThatTheirProgramsIgnore)
{
    // Each row breaks a rule of its kernel, for instance a horizontal stride of 2 for a stride 1
    // kernel, or 8 outputs from 4 depthwise channels. The refusal must come from Create, before
    // anything runs.
    const struct {
        Create create;
        ConvolutionCase geometry;
        ErrorCode code = ErrorCode::GpuKernelParamInvalid;
    } cases[] = {
        {ConvolutionHorizontalReducedReadsStride1Kernel::Create, {{5, 5, 4}, 4, {3, 3}, {1, 2}}},
        {ConvolutionHorizontalReducedReads5OutputsKernel::Create, {{5, 5, 4}, 4, {3, 3}, {1, 1}, {0, 0}, 1, {2, 1}}},
        {ConvolutionHorizontalReducedReads1x1Kernel::Create, {{5, 5, 4}, 4, {3, 1}}},
        {ConvolutionHorizontalReducedReadsChDim2Kernel::Create,
         {{5, 5, 8}, 8, {3, 3}, {1, 1}, {0, 0}, 2},
         ErrorCode::GpuLayerParamInvalid},
        {ConvolutionHorizontalReducedReadsDepthwiseFP32Kernel::Create, {{5, 5, 4}, 8, {3, 3}, {1, 1}, {0, 0}, 4}},
        {ConvolutionRGBHorizontalReducedReadsFP32Kernel::Create, {{5, 5, 5}, 4, {3, 3}}},
        {ConvolutionReducedReadsDrivenByConstants4OutputsKernel::Create, {{1, 23, 4}, 4, {1, 1}}},
    };
    const ContextPtr context = MakeContext();
    for (const auto& c : cases)
        EXPECT_RAISES(c.create(ArgumentsFor(context, c.geometry)), c.code);

    using Config = ConvolutionKernelBase::Config;
    // The bias has one value for each of the 4 outputs, so it can also pass for the slopes, scales
    // and shifts below.
    const Arguments arguments = ArgumentsFor(context, {{5, 5, 4}, 4, {3, 3}});
    EXPECT_RAISES(Config(Config::KernelVariant{11}, 1, true).CreateKernel(arguments), ErrorCode::GpuKernelNotSet,
                  "invalid config");

    const ConvolutionKernelPtr kernel = Config(Config::KernelVariant::Stride1, 1, true).CreateKernel(arguments);
    EXPECT_RAISES(kernel->SetOutputInHcw(true, 1), ErrorCode::GpuKernelParamInvalid, "HCW");
    // A kernel has room for either a PReLU or a batch norm. The second one is refused rather than
    // replacing the first.
    kernel->SetPreluParameter(*arguments.bias);
    EXPECT_RAISES(kernel->SetBatchNormParameters(*arguments.bias, *arguments.bias), ErrorCode::GpuLayerParamInvalid,
                  "Duplicate");
}

// The work-size rules tell the devices apart only by whether they are of the VELM series and by their OpenCL version.
enum class Series { Velm, Other, BeforeOpenCL2 };

Series SeriesOfThisDevice()
{
    const std::pair<const char*, Series> tiers[] = {
        {"default", Series::Velm},           {"G17", Series::Velm}, {"G10", Series::Other}, {"G09", Series::Other},
        {"OpenCL12", Series::BeforeOpenCL2},
    };
    for (const auto& [profile, series] : tiers) {
        if (DriverProfile() == profile)
            return series;
    }
    // The failure is recorded without ending the test, so a value must still be returned. A new
    // driver profile needs a row above and expected sizes in the tables.
    ADD_FAILURE() << "no work sizes are written down for " << DriverProfile();
    return Series::Velm;
}

// Copies a range's sizes into a vector, one for each of its dimensions. A null range has none and
// gives an empty vector, which is how a table row can say that the choice is left to the driver.
Dims Sizes(const cl::NDRange& range)
{
    return {range.get(), range.get() + range.dimensions()};
}

// The entry of a table row for the series of this device.
const Dims& OnThisSeries(const Dims& velm, const Dims& other, const Dims& beforeOpenCL2)
{
    // The result refers to one of the arguments, so they must live as long as it is used; the
    // callers pass members of their table rows.
    const Series series = SeriesOfThisDevice();
    return series == Series::Velm ? velm : series == Series::Other ? other : beforeOpenCL2;
}

TEST(ConvolutionKernels, ChooseTheirWorkSizesOnEachTier)
{
    using General = ConvolutionHorizontalReducedReadsKernel;
    using FiveOutputs = ConvolutionHorizontalReducedReads5OutputsKernel;
    using ChDim2 = ConvolutionHorizontalReducedReadsChDim2Kernel;
    using Pointwise = ConvolutionHorizontalReducedReads1x1Kernel;
    using Depthwise = ConvolutionHorizontalReducedReadsDepthwiseFP32Kernel;
    using Rgb = ConvolutionRGBHorizontalReducedReadsFP32Kernel;
    using DrivenByConstants = ConvolutionReducedReadsDrivenByConstants4OutputsKernel;
    using LoadConstant = ConvolutionLoadConstantKernel;
    constexpr ConvolutionCase::Pair kOne{1, 1};
    constexpr ConvolutionCase::Pair kNone{0, 0};
    // A 1 x 1 window at stride 1 keeps the height and width, so the sizes in the table can be read
    // directly from the input.
    const auto depthwise = [&](size_t height, size_t width, uint32_t channels) {
        return ConvolutionCase{{height, width, channels}, channels, kOne, kOne, kNone, channels};
    };

    // For most kernels the global size is output slices, work items across a row, and rows. The
    // first row has 256 / 4 = 64 slices, 8 / 4 = 2 work items and 10 rows. The five-output kernel
    // covers 10 columns with 2 work items, and the constant-driven one counts all positions
    // together: 7 * 7 = 49, in fours, makes 13.
    const struct {
        Create create;
        ConvolutionCase geometry;
        Dims global;
        Dims velm;                 // the local size on the VELM series
        Dims other;                // on the other tiers
        // Here a local size must divide the global one evenly. That is why 113 slices, a prime, go
        // one at a time in this column but by 4 or 16 in the others.
        Dims beforeOpenCL2;        // and before OpenCL 2.0; empty if the kernel cannot run there
        size_t workGroupLimit = 0; // of the kernel, below the device's
    } cases[] = {
        // Below 128 positions a group takes up to 16 slices of 64, 10 of 40, or 8 if a work item has five columns.
        // The VELM series goes by the slices alone: a quarter of them, or 6 of 48 over an odd number of rows.
        {General::Create, {{10, 8, 4}, 256, kOne}, {64, 2, 10}, {16, 2, 10}, {8, 2, 10}, {16, 2, 10}},
        {General::Create, {{5, 8, 4}, 160, kOne}, {40, 2, 5}, {5, 2, 5}, {10, 2, 5}, {10, 2, 5}},
        {FiveOutputs::Create, {{6, 10, 4}, 160, kOne}, {40, 2, 6}, {8, 2, 3}, {8, 2, 6}, {8, 2, 6}},
        {General::Create, {{9, 8, 4}, 192, kOne}, {48, 2, 9}, {6, 2, 3}, {6, 2, 9}, {8, 2, 9}},
        {General::Create, {{16, 8, 4}, 256, kOne}, {64, 2, 16}, {8, 2, 16}, {4, 2, 16}, {4, 2, 16}}, // 128 positions: 6
        // With fewer than 32 slices, or from 1024 positions on, the VELM series takes up to 8.
        {General::Create, {{1, 16, 4}, 28, kOne}, {7, 4, 1}, {7, 2, 1}, {4, 2, 1}, {7, 4, 1}},
        {General::Create, {{16, 64, 4}, 216, kOne}, {54, 16, 16}, {8, 16, 8}, {4, 16, 4}, {3, 16, 16}},
        {General::Create, {{16, 64, 4}, 648, kOne}, {162, 16, 16}, {8, 16, 8}, {4, 16, 4}, {3, 16, 16}},

        {General::Create, {{11, 24, 4}, 96, kOne}, {24, 6, 11}, {6, 6, 11}, {6, 6, 11}, {6, 6, 11}},
        {General::Create, {{32, 32, 4}, 240, kOne}, {60, 8, 32}, {6, 8, 16}, {5, 8, 8}, {5, 8, 16}},
        // The slices run along the last axis.
        {ChDim2::Create, {{7, 9, 4}, 256, kOne}, {3, 7, 64}, {3, 7, 16}, {3, 7, 16}, {3, 7, 16}},
        {ChDim2::Create, {{11, 12, 4}, 256, kOne}, {3, 11, 64}, {3, 11, 8}, {3, 4, 8}, {3, 11, 8}},
        // From OpenCL 2.0, one row of up to four columns: the slices are spread over the compute units.
        {Pointwise::Create, {{1, 4, 4}, 256, kOne}, {64, 1, 1}, {32, 1, 1}, {16, 1, 1}, {16, 1, 1}},
        {Pointwise::Create, {{1, 4, 4}, 192, kOne}, {48, 1, 1}, {24, 1, 1}, {12, 1, 1}, {8, 1, 1}},
        {Pointwise::Create, {{5, 8, 16}, 160, kOne}, {40, 2, 5}, {5, 2, 5}, {10, 2, 5}, {10, 2, 5}},

        {Depthwise::Create, depthwise(1, 4, 512), {128, 1, 1}, {8, 1, 1}, {32, 1, 1}, {32, 1, 1}},
        {Depthwise::Create, depthwise(6, 8, 768), {192, 2, 6}, {32, 2, 3}, {8, 2, 6}, {32, 2, 6}},
        {Depthwise::Create, depthwise(1, 4, 452), {113, 1, 1}, {4, 1, 1}, {16, 1, 1}, {1, 1, 1}},
        {Depthwise::Create, depthwise(5, 8, 224), {56, 2, 5}, {4, 2, 5}, {10, 2, 5}, {8, 2, 5}},
        {Depthwise::Create, depthwise(5, 8, 160), {40, 2, 5}, {5, 2, 5}, {10, 2, 5}, {10, 2, 5}},
        {Depthwise::Create, depthwise(5, 4, 132), {33, 1, 5}, {6, 1, 5}, {8, 1, 2}, {3, 1, 5}},
        {Depthwise::Create, depthwise(7, 32, 96), {24, 8, 7}, {4, 8, 7}, {6, 8, 7}, {6, 8, 7}},
        {Depthwise::Create, depthwise(32, 32, 240), {60, 8, 32}, {6, 8, 16}, {5, 8, 8}, {5, 8, 16}},

        // Eight columns to a work item, and no rule of the VELM series's own.
        {Rgb::Create, {{3, 32, 3}, 96, kOne}, {24, 4, 3}, {4, 4, 3}, {6, 4, 1}, {6, 4, 3}},
        {Rgb::Create, {{2, 64, 3}, 64, kOne}, {16, 8, 2}, {8, 8, 2}, {8, 8, 1}, {8, 8, 2}},
        {Rgb::Create, {{2, 136, 3}, 40, kOne}, {10, 17, 2}, {3, 17, 2}, {3, 17, 2}, {2, 17, 2}},
        {Rgb::Create, {{2, 224, 3}, 40, kOne}, {10, 28, 2}, {4, 14, 2}, {4, 28, 2}, {2, 28, 2}},

        // A work group spans all the positions.
        {DrivenByConstants::Create, {{7, 7, 4}, 256, kOne}, {64, 13, 1}, {32, 13, 1}, {16, 13, 1}, {16, 13, 1}},
        {DrivenByConstants::Create, {{12, 12, 4}, 256, kOne}, {64, 36, 1}, {16, 36, 1}, {8, 36, 1}, {8, 36, 1}},
        {DrivenByConstants::Create, {{12, 12, 4}, 192, kOne}, {48, 36, 1}, {24, 36, 1}, {6, 36, 1}, {6, 36, 1}},
        {DrivenByConstants::Create, {{8, 16, 4}, 256, kOne}, {64, 32, 1}, {16, 32, 1}, {8, 32, 1}, {8, 32, 1}},
        {DrivenByConstants::Create, {{7, 7, 4}, 64, kOne}, {16, 13, 1}, {8, 13, 1}, {4, 13, 1}, {4, 13, 1}},
        // As many positions as the kernel's limit allows: a group of all 36 could not be launched.
        {DrivenByConstants::Create, {{12, 12, 4}, 256, kOne}, {64, 36, 1}, {1, 18, 1}, {1, 18, 1}, {1, 18, 1}, 18},

        // Groups of 128 over a global y of 2 cannot launch before OpenCL 2.0.
        {LoadConstant::Create, {{16, 16, 16}, 8, kOne}, {384, 2, 1}, {128, 4, 1}, {128, 4, 1}, {}},
        // Half of one group of 128 would be no rows at all: a group keeps one.
        {LoadConstant::Create, {{16, 16, 16}, 8, kOne}, {384, 2, 1}, {128, 1, 1}, {128, 1, 1}, {128, 1, 1}, 128},
    };
    for (const auto& c : cases) {
        const Dims& expected = OnThisSeries(c.velm, c.other, c.beforeOpenCL2);
        // An empty entry marks a kernel that cannot be launched on this tier, so it is not even
        // created.
        if (expected.empty())
            continue;
        // Clears the limit that an earlier row may have set. The new limit has to be in place
        // before the context and the kernel are made, since the kernel's choice depends on it.
        Driver().Reset();
        if (c.workGroupLimit != 0)
            Driver().LimitKernelWorkGroups(c.workGroupLimit);
        const ConvolutionKernelPtr kernel = c.create(ArgumentsFor(MakeContext(), c.geometry));
        // The run takes no input and its result is ignored. It is there so that the kernel settles
        // its global and local sizes, which are read afterwards.
        RunKernel(kernel, {});
        EXPECT_EQ(Sizes(kernel->GetGlobalKernelDim()), c.global) << kernel->GetName() << ": " << c.geometry;
        EXPECT_EQ(Sizes(kernel->GetLocalKernelDim()), expected) << kernel->GetName() << ": " << c.geometry;
    }
    // The last row sets a limit, which would otherwise carry over into the tests that follow.
    Driver().Reset();
}

// With the wave of 32 work items and the 4 to 8 slices that the convolution kernels ask for.
TEST(ConvolutionWorkSizes, ScoreTheCandidatesOnEachTier)
{
    const ContextPtr context = MakeContext();
    // In the first row the whole range fits: 8 * 2 * 6 = 96 work items are exactly three waves of
    // 32. In the third, 7 * 5 * 3 = 105 exceeds the limit of 64. Before OpenCL 2.0 x must divide
    // 7, so only 1 is left, while the VELM series may take 4, for a group of 60.
    const struct {
        Dims global;
        size_t maxX;
        size_t workGroupLimit;
        Dims velm;
        Dims other;
        Dims beforeOpenCL2; // empty if the driver chooses
    } cases[] = {
        {{8, 2, 6}, 8, 1024, {8, 2, 6}, {4, 2, 3}, {8, 2, 6}},
        {{6, 10, 4}, 8, 256, {6, 10, 2}, {6, 4, 4}, {6, 10, 4}},
        {{7, 5, 3}, 8, 64, {4, 5, 3}, {2, 5, 3}, {1, 5, 3}},
        {{30, 4, 6}, 6, 128, {5, 4, 6}, {4, 4, 6}, {5, 4, 6}}, // wider than 4 only at the end before OpenCL 2.0
        {{5, 4, 4}, 8, 64, {5, 4, 1}, {5, 4, 1}, {1, 4, 4}},   // where 5 first would leave less room for y and z
        {{1, 1, 1000}, 8, 256, {1, 1, 250}, {1, 1, 256}, {}},  // a tie, and then no candidate that divides
        {{1, 2, 9}, 8, 1024, {1, 2, 1}, {1, 2, 3}, {1, 2, 9}},
        {{1, 1, 8}, 8, 1024, {1, 1, 4}, {1, 1, 1}, {1, 1, 8}},   // ties go to 4 over 2
        {{1, 1, 16}, 8, 1024, {1, 1, 8}, {1, 1, 1}, {1, 1, 16}}, // and on the VELM series to 8 over 4
        {{1, 3, 1}, 8, 256, {1, 1, 1}, {1, 1, 1}, {1, 3, 1}},    // a y past half of 3 must divide it
        {{1, 1, 64}, 8, 64, {1, 1, 32}, {1, 1, 16}, {1, 1, 64}}, // the whole of y and z fits just
        {{2, 1, 1}, 5, 256, {1, 1, 1}, {1, 1, 1}, {2, 1, 1}},    // widened past 1 only when x may be above 4
        {{2, 1, 1}, 4, 256, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}},
        // Groups of 14 or 16 waves and more, scored by their waste.
        {{12, 7, 12}, 8, 1024, {6, 7, 6}, {6, 7, 6}, {6, 7, 12}},
        {{12, 14, 12}, 8, 1024, {6, 14, 12}, {6, 14, 6}, {6, 14, 12}},
        {{12, 14, 14}, 8, 1024, {6, 14, 7}, {4, 14, 4}, {4, 14, 14}}, // a waste of 20 of 32 is too much
        {{2, 32, 16}, 8, 1024, {2, 32, 8}, {2, 32, 4}, {2, 32, 8}},
        {{8, 16, 16}, 8, 1024, {8, 16, 8}, {8, 16, 4}, {4, 16, 8}},
    };
    for (const auto& c : cases) {
        const cl::NDRange local = ComputeConvolution2DDimensions(context, {c.global[0], c.global[1], c.global[2]},
                                                                 c.maxX, c.workGroupLimit, 32, 4, 8);
        EXPECT_EQ(Sizes(local), OnThisSeries(c.velm, c.other, c.beforeOpenCL2)) << DlSystem::DimString(c.global);
    }
}

TEST(LoadConstantKernel, AsksTheDriverOnceForEachWindow)
{
    const ContextPtr context = MakeContext(Mode::Half);
    const auto supported = [&](const ConvolutionCase& c) {
        return ConvolutionLoadConstantKernel::Supported(context, c.Parms(), c.input,
                                                        ArgumentsFor(context, c).outputDims);
    };
    Driver().Reset();
    // The first question to the driver fails, and that is the one about the 5 x 5 window. The
    // second round shows that the refusal is remembered and not asked again.
    Driver().FailNthCall("clGetKernelArgInfo", 1, CL_INVALID_VALUE);
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(supported({{5, 5, 4}, 4, {5, 5}}));
        // The 16 channels make four slices side by side. With one column of padding, 4095 columns
        // give 4 * 4096 = 16384 pixels in a row, which is accepted; one column more gives 16388,
        // which is not.
        EXPECT_TRUE(supported({{3, 4095, 16}, 4, {3, 3}, {1, 1}, {1, 1}}));
        EXPECT_FALSE(supported({{3, 4096, 16}, 4, {3, 3}, {1, 1}, {1, 1}})); // too wide with its padding
    }
    // One call for each of the two windows, although six questions were put. The two 3 x 3 cases
    // share an answer, as the image's width is not part of what the driver is asked.
    EXPECT_EQ(Driver().CallCount("clGetKernelArgInfo"), 2u);
}

TEST(WeightRearrangement, PutsWeightsWhereTheLayoutsSay)
{
    const DlSystem::ConvParms parms = ConvolutionCase{{}, 8, {3, 3}}.Parms();
    using Position = ConvertWeightsBase::Position;
    // Output 6 lies in slice 1, lane 2, and input 5 in slice 1, lane 1. Row 1, column 2 of the
    // window is place 1 * 3 + 2 = 5, and each place holds 2 input slices of 4 pixels. The pixel is
    // 5 * 8 + 1 * 4 + 2 = 46, and the element 46 * 4 + 1 = 185.
    EXPECT_EQ(ConvertStandardWeights(8, 0, parms).ComputeModifiedWeightIndex(6, 1, 2, 5), Position(1, 185));
    // Here the input slices are outermost, each holding all 9 places of the window. The pixel is
    // (1 * 9 + 5) * 4 + 2 = 58, and the element 58 * 4 + 1 = 233.
    EXPECT_EQ(ConvertHcwWeights(8, 0, parms).ComputeModifiedWeightIndex(6, 1, 2, 5), Position(1, 233));
    // A depthwise weight has no input axis, so a place takes one pixel. Output 5 is slice 1, lane
    // 1, and row 2, column 0 is place 6, which gives 6 * 4 + 1 = 25.
    EXPECT_EQ(ConvertDepthwiseWeights(parms).ComputeModifiedWeightIndex(5, 2, 0, 0), Position(1, 25));
}

// Fresh memory holds NaNs, so this also shows that both write all the padding.
TEST(WeightRearrangement, GivesTheSameOnTheGpuAsOnTheCpu)
{
    // Neither count is a multiple of 4: 29 inputs leave three lanes of padding in the last slice,
    // and 27 outputs leave one.
    const ConvolutionCase odd{{1, 1, 29}, 27, {2, 3}};
    // Each of the three groups has 24 inputs and 32 outputs. The rows that use this case pick a
    // later group, so a converter that ignored the group index would read the wrong weights.
    const ConvolutionCase grouped{{1, 1, 72}, 96, {3, 2}, {1, 1}, {0, 0}, 3};
    const struct {
        WeightLayout layout;
        ConvolutionCase geometry;
        size_t group = 0;
    } cases[] = {
        {WeightLayout::Standard, odd},
        {WeightLayout::Standard, grouped, 2},
        {WeightLayout::Hcw, odd},
        {WeightLayout::LoadConstant, odd},
        {WeightLayout::LoadConstant, grouped, 1},
        {WeightLayout::Depthwise, {{1, 1, 701}, 701, {2, 3}, {1, 1}, {0, 0}, 701}},
    };
    const ContextPtr context = MakeContext();
    for (const auto& [layout, c, group] : cases) {
        // The same converter gives the dimensions of both tensors and the order for the copy on
        // the CPU, so the two results can be compared element by element.
        const auto converter = MakeWeightConverter(layout, c.input[2], group, c.Parms());
        // The LoadConstant layout lives in a buffer of halves, the others in float images. Both
        // tensors must come from the same slot to have the same type and storage.
        const auto slot = layout == WeightLayout::LoadConstant ? BufferOf(CL_HALF_FLOAT) : ImageOf(CL_FLOAT);
        const auto weights = GpuWeights::Create(ToSpan(c.Weights()));
        const auto onCpu = slot->CreateInputTensor(context, converter->CalcWeightDim());
        const auto onGpu = slot->CreateOutputTensor(context, converter->CalcWeightDim());
        // The copy on the CPU asks the converter for the place of the weights, which makes it the
        // reference for the kernel.
        onCpu->copyFrom(*weights, converter.get());

        // The count below is to cover the rearrangement alone.
        Driver().Reset();
        RearrangeWeightsKernel::CreateAndExecute(context, c.Parms(), c.input[2], group, layout, weights, onGpu);
        // The kernel has only been enqueued so far. Its work must be finished, and the context's
        // initial tasks completed, before the result is examined.
        context->WaitForGPUCompletion();
        context->CompleteInitTasks();
        EXPECT_EQ(Driver().CallCount("clEnqueueNDRangeKernel"), 1u);
        // The comparison is exact, as both sides only move values. A NaN is unequal even to
        // itself, so an element that was never written fails here even if both sides missed it.
        EXPECT_TRUE(Download(*onGpu).values == Download(*onCpu).values) << c;
    }
}

} // namespace
} // namespace test
