/*
 * Checks the layers that work value by value, and softmax, against reference implementations. A
 * typical test draws random inputs, computes the expected tensor on the host, then builds a fresh
 * network for each mode and compares "y" within the tolerance of that mode. Shapes and storage
 * forms vary to reach padded channels, folded images and broadcasting. Some tests also count
 * kernels by name, to show which path was chosen or that a layer was fused into another. Refusals
 * are expected from Build, after the records were added without error.
 */
#include "DnnRuntime/kernels/compute/ElementwiseBroadcastKernel.h"
#include "DnnRuntime/kernels/compute/ElementwiseUnaryOpKernel.h"
#include "DnnRuntime/kernels/compute/PreluKernel.h"
#include "DnnRuntime/kernels/compute/SubtractMeanKernel.h"
#include "DnnRuntime/tensors/GpuWeights.h"
#include "support/KernelFixture.h"
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"
#include "support/reference/Elementwise.h"

namespace test {
namespace {

using DlSystem::ErrorCode;
using DlSystem::OpType;
using DlSystem::UnaryOpType;
using ActFunc = DlSystem::ActivationFunction::ActFunc;

const Dims kFolded{1, 1, 6000, 20}; // four rows for each position, the last of them empty

// Adds one record that applies the same operation across all the inputs, from left to right. The
// coefficients may stay empty.
void AddChain(Network& net, const Dims& dims, const Names& inputs, OpType op, std::vector<float> coeffs = {})
{
    net.Append(ElementwiseOp("y", dims, net.NextId(), inputs, "y", op, std::move(coeffs)));
}

// The operands have to be called "a" and "b", and dims must already be the broadcast shape.
void AddBroadcast(Network& net, const Dims& dims, OpType op)
{
    net.Add<ElementwiseBinaryOp>("y", dims, {"a", "b"}).op = op;
}

// The result is (a op b) op c, so the order matters for Subtract. For Add the inputs are weighted
// first, giving 2a - 3b + 0.5c. The other operations get the same coefficients and must ignore
// them.
TEST(ElementwiseOpLayer, CombinesEachInputWithTheResultSoFar)
{
    const std::vector<float> coeffs{2, -3, 0.5F};
    const std::pair<OpType, Dims> cases[] = {
        {OpType::Add, {2, 3, 5, 7}}, {OpType::Multiply, {3, 10}}, {OpType::Max, kFolded}, {OpType::Subtract, {5}}};
    for (const auto& [op, dims] : cases) {
        const Tensor inputs[] = {Random(dims, 1), Random(dims, 2), Random(dims, 3)};
        // The comparison is made in the capture because op is a structured binding, which a lambda
        // cannot capture by name before C++20.
        const auto term = [&, sum = op == OpType::Add](size_t i) {
            return Map(inputs[i], [&](double v) { return sum ? coeffs[i] * v : v; });
        };
        const Tensor expected = reference::Binary(op, reference::Binary(op, term(0), term(1)), term(2));
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("a", inputs[0], Stored::Buffer);
            net.Input("b", inputs[1], dims == kFolded ? Stored::Image : Stored::Feature);
            net.Input("c", inputs[2]);
            AddChain(net, dims, {"a", "b", "c"}, op, coeffs);
            EXPECT_TRUE(net.Gives("y", expected)) << "operation " << ToCode(op);
        }
    }
}

// The result so far lies beyond the range of half, and the last input brings it back.
TEST(ElementwiseOpLayer, KeepsTheResultSoFarInFloat)
{
    const Dims dims{2, 3, 5};
    // With x from 260 to 300, x * x is at least 67600 and 200x + 200x at least 104000, both above
    // 65504, the largest half. The final results fit again: 100x is at most 30000, and the product
    // with the small factor at most 45000.
    const Tensor x = Random(dims, 1, 260, 300);
    const Tensor small = Random(dims, 2, 0.25, 0.5);
    const struct {
        OpType op;
        Tensor last, expected;
    } cases[] = {
        {OpType::Add, x, Map(x, [](double v) { return 100 * v; })}, // 200x + 200x - 300x
        {OpType::Multiply, small,
         reference::Binary(OpType::Multiply, reference::Binary(OpType::Multiply, x, x), small)},
    };
    for (const auto& c : cases) {
        Network net(Mode::Half);
        net.Input("a", x);
        net.Input("b", x);
        net.Input("c", c.last);
        AddChain(net, dims, {"a", "b", "c"}, c.op, {200, 200, -300});
        EXPECT_TRUE(net.Gives("y", c.expected)) << "operation " << ToCode(c.op);
    }
}

// Two coefficients are passed each time, which is one too few for the case with three inputs. A
// batch of 1 against 2 gets past the parameter checks and fails only when the kernel is added,
// hence the other error code.
TEST(ElementwiseOpLayer, Refusals)
{
    const Dims dims{2, 2, 2, 3};
    const struct {
        Names inputs;
        Dims second;
        OpType op;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{"a", "b"},
         dims,
         OpType::Divide,
         ErrorCode::GpuLayerParamInvalid,
         "Unknown elementwise operations 4 requested"},
        {{"a", "b", "a"}, dims, OpType::Add, ErrorCode::GpuLayerParamInvalid, "coefficient"},
        {{"a"}, dims, OpType::Max, ErrorCode::GpuLayerParamInvalid, "two inputs"},
        {{"a", "b"},
         {2, 2, 2, 1},
         OpType::Max,
         ErrorCode::GpuLayerParamInvalid,
         "differ in shape"}, // alike once padded
        {{"a", "b"}, {1, 2, 2, 3}, OpType::Max, ErrorCode::GpuKernelNotSet, "failed to add kernel"},
    };
    for (const auto& c : cases) {
        Network net;
        // The tensors get a shape but no chosen values, since these networks are never run.
        net.Input("a", Tensor(dims));
        net.Input("b", Tensor(c.second));
        AddChain(net, dims, c.inputs, c.op, {1, 1});
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

// Shapes are aligned at their last axes, and an axis of size 1 is repeated. So 2x1x5x1 with 3x1x6
// gives 2x3x5x6, where both operands are stretched.
TEST(ElementwiseBinaryOpLayer, BroadcastsEitherOperandAlongAnyAxis)
{
    const struct {
        OpType op;
        Dims a, b;
        Stored stored;
    } cases[] = {
        {OpType::Add, {2, 3, 5, 7}, {2, 3, 5, 7}, Stored::DirtyImage},
        {OpType::Subtract, {1, 3, 1, 6}, {4, 1, 5, 1}, Stored::DirtyImage},
        {OpType::Divide, {2, 1, 5, 1}, {3, 1, 6}, Stored::Buffer},
        {OpType::Prelu, {2, 4, 3, 5}, {5}, Stored::Feature},
        {OpType::Multiply, {1}, {3, 9}, Stored::Feature},
        {OpType::Max, {4, 1}, {2, 1, 3}, Stored::Btf},
        {OpType::Min, {2, 1, 6}, {1, 5, 6}, Stored::DirtyImage},
        {OpType::Divide, {2, 1, 64}, {1, 1024, 64}, Stored::Image}, // a row pitch of 65536
        {OpType::Subtract, {2, 600, 64}, {600, 1}, Stored::Image},  // one above 32767
        {OpType::Add, kFolded, kFolded, Stored::Image},
        {OpType::Min, {70000}, {70000}, Stored::Buffer},
    };
    for (const auto& c : cases) {
        const Tensor a = Random(c.a, 1, -2, 2);
        // The second operand stays at 0.25 or above, which keeps the divisions away from zero.
        const Tensor b = Random(c.b, 2, 0.25, 2);
        const Tensor expected = reference::Binary(c.op, a, b);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("a", a, c.stored);
            net.Input("b", b, c.stored);
            AddBroadcast(net, expected.dims, c.op);
            EXPECT_TRUE(net.Gives("y", expected)) << "operation " << ToCode(c.op);
        }
    }
}

// One operand is half and the other float, in both ways round. Max returns one of its operands
// unchanged, so the comparison can be exact as long as the random values are exact in half.
TEST(ElementwiseBinaryOpLayer, CastsTheSecondOperandToTheTypeOfTheFirst)
{
    const Tensor a = Random({2, 3, 4, 5}, 1);
    const Tensor b = Random({4, 5}, 2);
    for (const char* half : {"a", "b"}) {
        Network net;
        // The precision is set before the inputs are added.
        net.SetPrecision(half, Precision::Float16);
        net.Input("a", a);
        net.Input("b", b);
        AddBroadcast(net, a.dims, OpType::Max);
        EXPECT_TRUE(net.GivesExactly("y", reference::Binary(OpType::Max, a, b))) << half;
    }
}

// Sizes 3 and 5 do not broadcast, nor do batches of 2 and 3. The shapes 1x3x2x2x4 and 4 would fit
// by the usual rule, yet with five axes the layer refuses them.
TEST(ElementwiseBinaryOpLayer, Refusals)
{
    const struct {
        Dims a, b;
        OpType op;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{3}, {5}, OpType::Add, ErrorCode::GpuLayerParamInvalid, "cannot broadcast"},
        {{2, 1, 1, 4}, {3, 1, 1, 4}, OpType::Add, ErrorCode::GpuLayerParamInvalid, "cannot broadcast"},
        {{1, 3, 2, 2, 4}, {4}, OpType::Add, ErrorCode::GpuLayerParamInvalid, "cannot broadcast"},
        {{3}, {3}, static_cast<OpType>(7), ErrorCode::GpuLayerParamInvalid, "Unknown elementwise operation requested"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("a", Tensor(c.a));
        net.Input("b", Tensor(c.b));
        // BroadcastShape is called outside the expected failure, so it has to return for shapes
        // that do not fit as well.
        AddBroadcast(net, DlSystem::BroadcastShape(c.a, c.b), c.op);
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

// Creates the kernel directly, to combine storage forms and types that the caller picks. A buffer
// on the left works with an image on the right and with either form of output, but float with half
// is refused.
TEST(ElementwiseBroadcastKernel, MixesBuffersAndImagesButNotTypes)
{
    using namespace DnnRuntime;
    const Tensor a = Random({4, 5, 3}, 1);
    const Tensor b = Random({5, 3}, 2);
    const Tensor expected = reference::Binary(OpType::Subtract, a, b);
    const ContextPtr context = MakeContext();
    const TensorLayout lhs(a.dims, DataArrangement::BUFFER, CL_FLOAT);
    const auto create = [&](const TensorLayout& rhs, DataArrangement output) {
        return ElementwiseBroadcastKernel::Create(context, lhs, rhs, {a.dims, output, CL_FLOAT}, OpType::Subtract);
    };

    // The 3 channels come back padded to whole pixels, so Unpadded cuts them to 3 before the
    // comparison.
    for (const DataArrangement output : {DataArrangement::BUFFER, DataArrangement::NHWC_IMAGE})
        EXPECT_TRUE(Matches(
            Unpadded(RunKernel(create({b.dims, DataArrangement::NHWC_IMAGE, CL_FLOAT}, output), {a, b}).at(0), 3),
            expected, 1e-6));
    EXPECT_RAISES(create({b.dims, DataArrangement::BUFFER, CL_HALF_FLOAT}, DataArrangement::BUFFER),
                  ErrorCode::GpuKernelParamInvalid);
    // The rows differ, 3 against 5, and neither is 1.
    EXPECT_RAISES(create({{3, 3}, DataArrangement::BUFFER, CL_FLOAT}, DataArrangement::BUFFER),
                  ErrorCode::GpuLayerParamInvalid);
}

TEST(ElementwiseUnaryOpLayer, MatchesTheDefinitions)
{
    const struct {
        UnaryOpType op;
        // The lower end of the random input keeps it inside the domain of the function: 0 for the
        // square root, 0.1 where zero would give an infinity. The upper end is 5 for all.
        double low;
        Dims dims;
        Stored stored;
    } cases[] = {
        {UnaryOpType::Sqrt, 0, {2, 3, 5, 7}, Stored::DirtyImage}, {UnaryOpType::Neg, -5, kFolded, Stored::Image},
        {UnaryOpType::Rsqrt, 0.1, {3, 10}, Stored::Feature},      {UnaryOpType::Exp, -5, {2, 3, 7}, Stored::Btf},
        {UnaryOpType::Floor, -5, {33}, Stored::Feature},          {UnaryOpType::Sin, -5, {2, 1, 4, 9}, Stored::Buffer},
        {UnaryOpType::Log, 0.1, {3, 2, 5}, Stored::Degenerate},   {UnaryOpType::Abs, -5, {7, 1}, Stored::Image},
    };
    for (const auto& c : cases) {
        const Tensor x = Random(c.dims, 1, c.low, 5);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x, c.stored);
            net.Add<ElementwiseUnaryOp>("y", c.dims, "x").op = c.op;
            EXPECT_TRUE(net.Gives("y", reference::Unary(c.op, x))) << "operation " << ToCode(c.op);
        }
    }
}

// One channel leaves three padding channels in each pixel. Whatever they hold must not spoil the
// sine of the value beside them, which is as small as 0.01 here.
TEST(ElementwiseUnaryOpLayer, ASmallSineIsRightBesideAnInfinity)
{
    const Tensor x = Random({4, 5, 1}, 1, -0.01, 0.01);
    Network net;
    net.Input("x", x, Stored::DirtyImage);
    net.Add<ElementwiseUnaryOp>("y", x.dims, "x").op = UnaryOpType::Sin;
    EXPECT_TRUE(net.Gives("y", reference::Unary(UnaryOpType::Sin, x)));
}

TEST(ElementwiseUnaryOpLayer, NegatesIntsThatNoFloatHolds)
{
    // Float has 24 bits of precision, so 16777217 would become 16777216 and 2147483647 would
    // become 2147483648. An exact match therefore needs integer arithmetic throughout. The lowest
    // int, -2147483648, is left out because its negation does not fit in an int.
    const Tensor x({5}, {0, -7, 16777217, 2147483647, -2147483647});
    Network net(Mode::Half);
    net.IntInput("x", x);
    net.Add<ElementwiseUnaryOp>("y", x.dims, "x").op = UnaryOpType::Neg;
    net.SetPrecision("y", Precision::Int32);
    EXPECT_TRUE(net.GivesExactly("y", reference::Unary(UnaryOpType::Neg, x)));
}

// The operation is left at its default, which the message reports as code 0.
TEST(ElementwiseUnaryOpLayer, RefusesACodeWithoutAFunction)
{
    Network net;
    net.Input("x", Tensor(Dims{4}));
    net.Add<ElementwiseUnaryOp>("y", Dims{4}, "x");
    EXPECT_RAISES(net.Build("y"), ErrorCode::GpuLayerParamInvalid, "Unknown elementwise operations 0 requested");
}

// The kernel is named directly here instead of being chosen by a layer. Eight channels fill two
// whole pixels, so the result needs no unpadding.
TEST(ElementwiseUnaryOpKernel, RunsTheUntypedExponential)
{
    const Tensor x = Random({2, 3, 8});
    const auto kernel =
        std::make_shared<DnnRuntime::ElementwiseUnaryOpKernel>(MakeContext(), "elementwise_exp", x.dims, CL_FLOAT);
    EXPECT_TRUE(Matches(RunKernel(kernel, {x}).at(0), reference::Unary(UnaryOpType::Exp, x), 1e-5));
}

TEST(PowerLayer, MatchesTheDefinition)
{
    const struct {
        DlSystem::PowerParms parms;
        Dims dims;
        const char* kernel;
    } cases[] = {
        {{2, 0.5F, 1}, {1, 3, 5, 7}, "power_no_pow"},
        {{-2, 0.5F, 3}, kFolded, "power_general"}, // negative bases
        {{0.5F, 2, -0.5F}, {6}, "power_general"},
    };
    for (const auto& c : cases) {
        const Tensor x = Random(c.dims);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x);
            net.Add<Power>("y", c.dims, "x", c.parms);
            EXPECT_TRUE(net.Gives("y", reference::Power(x, c.parms)));
            // Checks the choice of kernel as well as the numbers, so that both the path without
            // pow and the general one stay covered.
            EXPECT_EQ(net.CountKernels(c.kernel), 1u);
        }
    }
}

// There is one slope for each channel, and the reference broadcasts them along the last axis.
// Their precision is set apart from the mode, so half slopes also meet a float network.
TEST(PreluLayer, MatchesTheDefinition)
{
    const std::pair<Dims, Precision> cases[] = {
        {{3, 4, 5, 6}, Precision::Float32},
        {{3}, Precision::Float16},
        {kFolded, Precision::Float32},
        {{70001}, Precision::Float32}, // the slopes are folded too
    };
    for (const auto& [dims, slopePrecision] : cases) {
        const Tensor x = Random(dims, 1);
        const Tensor slopes = Random({dims.back()}, 2);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x);
            net.Add<Prelu>("y", dims, "x").biases = ToSpan(slopes, slopePrecision);
            EXPECT_TRUE(net.Gives("y", reference::Binary(OpType::Prelu, x, slopes)));
        }
    }
}

// The convolution passes its input on unchanged, so "y" is the PReLU of whatever the layer in
// between makes of x. The count of PReLU kernels then tells whether it was fused: 0 if so, or 2
// for the two images of the batch if it runs by itself.
TEST(PreluLayer, FusesOnlyIntoAConvolutionThatIsOtherwisePlain)
{
    const Tensor x = Random({2, 3, 9, 6}, 1);
    const Tensor slopes = Random({6}, 2);
    // A 1x1 window with a one where input and output channel agree, and zeros elsewhere, copies
    // each channel. The biases added below are zero.
    const Tensor identity = Generate({1, 1, 6, 6}, [](const Dims& i) { return i[2] == i[3] ? 1 : 0; });
    DlSystem::ConvParms parms;
    parms.output_depth = 6;

    const auto prelu = [&](Network& net, const char* name, const char* input) {
        net.Add<Prelu>(name, x.dims, input).biases = ToSpan(slopes);
    };
    const struct {
        const char* what;
        std::function<void(Network&)> addBetween; // makes "p" from the convolution "c"
        // The expected content of "p", to which the last PReLU is applied.
        Tensor between;
        Names outputs;
        // The number of PReLU kernels left outside the convolution. An alias allows fusion, unless
        // "c" is itself an output and must keep its value from before the PReLU. With two PReLUs
        // the first is fused and the second runs alone, so the count is 2 and not 4.
        size_t standalone;
    } cases[] = {
        {"an alias", [&](Network& net) { net.Add<Concat>("p", x.dims, "c"); }, x, "y", 0},
        {"an alias of an output", [&](Network& net) { net.Add<Concat>("p", x.dims, "c"); }, x, {"y", "c"}, 2},
        {"an activation", [&](Network& net) { net.Add<Neuron>("p", x.dims, "c").activation = ActFunc::Tanh; },
         reference::Activate(x, ActFunc::Tanh), "y", 2},
        {"another PReLU", [&](Network& net) { prelu(net, "p", "c"); }, reference::Binary(OpType::Prelu, x, slopes), "y",
         2},
    };
    for (const auto& c : cases) {
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x);
            net.Append(
                Convolutional("c", x.dims, net.NextId(), "x", "c", parms, ToSpan(identity), ToSpan(Tensor(Dims{6}))));
            c.addBetween(net);
            prelu(net, "y", "p");
            EXPECT_TRUE(
                Matches(net.Run(c.outputs).at(0), reference::Binary(OpType::Prelu, c.between, slopes), Tolerance(mode)))
                << c.what;
            EXPECT_EQ(net.CountKernels("prelu"), c.standalone) << c.what;
        }
    }
}

// The mean is aligned with the last axes and repeated along the others. Five values give one for
// each channel, while a mean of 3x8 under an input of 2x3x8 is repeated for both rows.
TEST(SubtractMeanLayer, RepeatsAMeanOfLowerRank)
{
    const struct {
        Dims dims, mean;
        Precision precision;
    } cases[] = {
        {{3, 4, 5, 3}, {4, 5, 3}, Precision::Float32},
        {{2, 4, 3, 5}, {5}, Precision::Float16},
        {{2, 3, 8}, {3, 8}, Precision::Float32},
    };
    for (const auto& c : cases) {
        const Tensor x = Random(c.dims, 1);
        const Tensor mean = Random(c.mean, 2);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x);
            net.Add<SubtractMean>("y", c.dims, "x").mean_data = ToSpan(mean, c.precision);
            EXPECT_TRUE(net.Gives("y", reference::Binary(OpType::Subtract, x, mean)));
        }
    }
}

// Memory starts out as NaNs, which a kernel that reads whole pixels would take from a padding channel.
TEST(WeightImages, HaveZerosInTheirPaddingChannels)
{
    using namespace DnnRuntime;
    const ContextPtr context = MakeContext();
    const Tensor values = Random({5}, 1);
    // Builds the expected image with its channels rounded up to whole pixels: the values up to the
    // given channel count, then zeros. Each position gets the same values.
    const auto padded = [&](const Dims& dims, size_t channels) {
        return Generate(dims, [&](const Dims& i) { return i.back() < channels ? values.values[i.back()] : 0; });
    };

    // Three slopes fill one pixel of 4 channels, so the last channel has to be zero.
    const auto prelu = PreluKernel::Create(context, {2, 5, 3}, *GpuWeights::Create(ToSpan(Unpadded(values, 3))), true);
    EXPECT_TRUE(Matches(Download(*prelu->GetWeightTensor(0)), padded({4}, 3)));
    // Five means are repeated over the 2x2 positions, each with 8 channels of which the last 3
    // must be zero.
    const auto mean = SubtractMeanKernel::Create(context, {2, 2, 5}, ToSpan(values), true);
    EXPECT_TRUE(Matches(Download(*mean->GetWeightTensor(0)), padded({2, 2, 8}, 5)));
}

// All three cases supply 3 constants. They are too few for 4 channels, and for the mean an input
// of rank two is refused even with 3 channels, since it has no height.
TEST(ElementwiseLayers, RefuseConstantsThatDoNotFit)
{
    const auto build = [](const Dims& dims, auto add) {
        Network net;
        net.Input("x", Tensor(dims));
        add(net, dims);
        net.Build("y");
    };
    const auto prelu = [](Network& net, const Dims& dims) {
        net.Add<Prelu>("y", dims, "x").biases = ToSpan(Tensor(Dims{3}));
    };
    const auto mean = [](Network& net, const Dims& dims) {
        net.Add<SubtractMean>("y", dims, "x").mean_data = ToSpan(Tensor(Dims{3}));
    };
    EXPECT_RAISES(build({2, 4}, prelu), ErrorCode::GpuLayerParamInvalid, "slope");
    EXPECT_RAISES(build({2, 3}, mean), ErrorCode::GpuTensorDimsInvalid, "height, width and channels");
    EXPECT_RAISES(build({2, 2, 4}, mean), ErrorCode::GpuTensorDimsInvalid, "cannot fill");
}

// Softmax is unchanged when a constant is added to all logits, so large ones need not overflow. At
// 200 the plain exponential is far above the largest float, which is near the exponential of 88.
// The axis is also taken along the batch, height and width, not only the channels.
TEST(SoftMaxLayer, MatchesTheDefinition)
{
    const struct {
        Dims dims;
        size_t axis;
        double low; // the logits lie between this and 8 more
        Stored stored;
    } cases[] = {
        {{2, 3, 5, 7}, 3, -4, Stored::DirtyImage},
        {{3, 1001}, 1, 200, Stored::Feature}, // every exponential would overflow
        {{6}, 0, -200, Stored::Buffer},       // padding read as zero would be the maximum
        {{2, 1}, 1, 0, Stored::Btf},
        {kFolded, 3, 0, Stored::Image},
        {{2, 3, 2, 5}, 1, -8, Stored::DirtyImage},
        {{2, 3, 2, 5}, 2, -8, Stored::Feature},
        {{3, 3}, 0, -8, Stored::Image},
    };
    for (const auto& c : cases) {
        const Tensor x = Random(c.dims, 1, c.low, c.low + 8);
        const Tensor expected = reference::SoftMax(x, c.axis);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x, c.stored);
            net.Add<SoftMax>("y", c.dims, "x").axis = c.axis;
            // Probabilities are small, so the usual tolerances would hide too much.
            EXPECT_TRUE(Matches(net.Run("y").at(0), expected, mode == Mode::Float ? 1e-6 : 5e-4));
        }
    }
}

// The axis stays at its default, which has to mean axis 1 here, as in the reference.
TEST(SoftMaxLayer, FusesAnActivation)
{
    const Tensor x = Random({2, 5});
    Network net;
    net.Input("x", x);
    net.Add<SoftMax>("p", x.dims, "x");
    net.Add<Neuron>("y", x.dims, "p").activation = ActFunc::Logistic;
    EXPECT_TRUE(net.Gives("y", reference::Activate(reference::SoftMax(x, 1), ActFunc::Logistic)));
    // No activation kernel of its own may be left, which shows that the logistic function became
    // part of the softmax.
    EXPECT_EQ(net.CountKernels("activate_image"), 0u);
}

} // namespace
} // namespace test
