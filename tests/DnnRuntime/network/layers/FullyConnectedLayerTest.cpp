/*
 * Runs fully connected layers in small networks and compares the results with a reference computed
 * from the same random tensors. ExpectResult builds and checks one shape, and also that the
 * expected kernel ran: fc_Wtx for the modest output counts of the first test, fc_xW for the
 * thousands of the second. The remaining tests build their networks by hand, to cover two summed
 * inputs with an activation behind them and the shapes that Build must refuse.
 */
#include "support/Driver.h"
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"
#include "support/reference/Convolution.h"

namespace test {
namespace {

using DlSystem::ErrorCode;
using Spans = std::vector<DlSystem::SpanPtr>;

struct Case {
    Dims input;
    Dims output;
    Stored stored = Stored::DirtyImage;
    size_t axis = 1;
};

void ExpectResult(const Case& c, Mode mode, const std::string& kernel)
{
    // The output decides the batch, because the input's first dimension may be flattened too: {2,
    // 2, 2, 3} to {5} is one vector of 24 values, not two of 12.
    const size_t batch = DlSystem::BatchSize(c.output, 1);
    const Tensor x = Random(c.input, 1);
    // One row per output and one column per value of a batch entry: {2, 3, 5, 3} to {2, 7} has 90
    // / 2 = 45 columns, so the weights are {7, 45}.
    const Tensor weights = Random({c.output.back(), x.values.size() / batch}, 2);
    const Tensor bias = Random({c.output.back()}, 3);
    const Precision precision = mode == Mode::HalfTensors ? Precision::Float16 : Precision::Float32;

    Network net(mode);
    net.Input("x", x, c.stored);
    net.Add<FullyConnected>("y", c.output, "x", Spans{ToSpan(weights, precision)}, ToSpan(bias, precision)).axis =
        c.axis;
    EXPECT_TRUE(net.Gives("y", {c.output, reference::FullyConnect(x, weights, bias).values}))
        << DlSystem::DimString(c.input);
    // The kernel must be counted once per batch entry, so a layer that chose another kernel fails
    // here even if its values are right.
    EXPECT_EQ(net.CountKernels(kernel), batch);
}

TEST(FullyConnectedLayer, MatchesTheDefinition)
{
    const Case cases[] = {
        {{2, 3, 5, 3}, {2, 7}},
        {{2, 3, 5, 3}, {2, 7}, Stored::Buffer},
        {{1, 1, 2, 3}, {1, 1}, Stored::Buffer}, // as long without the padding of each position as with it
        {{3, 301}, {3, 130}},
        {{8, 9001}, {8, 2}}, // folded
        {{3, 10}, {3, 4}, Stored::Feature},
        {{3, 10}, {3, 4}, Stored::Btf, 0},
        {{2, 3, 5}, {2, 6}},
        {{2, 3, 5}, {2, 6}, Stored::Feature},
        {{2, 3, 5}, {2, 6}, Stored::Degenerate},
        {{2, 3, 5}, {6}, Stored::DirtyImage, 0},
        {{1}, {5}, Stored::DirtyImage, 0},
        {{2, 2, 2, 3}, {5}}, // the batch is part of the vector
        {{2, 5}, {5}},
        {{2, 2, 2, 2, 3}, {2, 5}},
        {{1, 130, 130, 1}, {1, 2}}, // padded, it would be wider than an image
    };
    for (const Case& c : cases) {
        for (const Mode mode : kAllModes)
            ExpectResult(c, mode, "fc_Wtx");
    }
}

TEST(FullyConnectedLayer, TransposesForManyOutputsOnEachDevice)
{
    // With small images, the filter and the output are folded as well.
    const size_t outputs = DriverProfile() == "SmallImages" ? 1027 : 16387;
    for (const Mode mode : kFloatAndHalf) {
        ExpectResult({{2, 1, 2, 3}, {2, outputs}}, mode, "fc_xW");
        ExpectResult({{1, 1, 3, 3}, {1, outputs}, Stored::Buffer}, mode, "fc_xW");
    }
}

TEST(FullyConnectedLayer, SumsItsInputsAndThenActivatesOnce)
{
    const Tensor a = Random({2, 2, 3, 5}, 1);
    const Tensor b = Random({2, 7}, 2);
    const Tensor weightsA = Random({6, 30}, 3);
    const Tensor weightsB = Random({6, 7}, 4);
    const Tensor bias = Random({6}, 5);
    // The bias goes into the second product alone. Given to both, it would be counted twice in the
    // sum.
    const Tensor first = reference::FullyConnect(a, weightsA, {});
    const Tensor second = reference::FullyConnect(b, weightsB, bias);
    const Tensor sum = Generate({2, 6}, [&](const Dims& i) { return first.At(i) + second.At(i); });
    const auto tanh = DlSystem::ActivationFunction::ActFunc::Tanh;

    for (const Mode mode : kFloatAndHalf) {
        Network net(mode);
        net.Input("a", a);
        net.Input("b", b, Stored::Buffer);
        net.Add<FullyConnected>("y", sum.dims, {"a", "b"}, Spans{ToSpan(weightsA), ToSpan(weightsB)}, ToSpan(bias));
        net.Add<Neuron>("z", sum.dims, "y").activation = tanh;
        EXPECT_TRUE(net.Gives("z", reference::Activate(sum, tanh)));
        // The tanh of "z" must not cost an image activation kernel of its own.
        EXPECT_EQ(net.CountKernels("activate_image"), 0u);
    }
}

TEST(FullyConnectedLayer, RefusesShapesThatDoNotAgree)
{
    // The first input {2, 4} with weights {5, 4} fits the output {2, 5}, so the second input is
    // what disagrees: a batch of 3 against 2, 31 columns for 30 values, then 6 rows for 5 outputs.
    const struct {
        Dims second;
        Dims weights;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{3, 4}, {5, 4}, ErrorCode::GpuLayerParamInvalid, "batch size"},
        {{2, 2, 3, 5}, {5, 31}, ErrorCode::GpuTensorDimsInvalid, "31  do not match 2*3*5"},
        {{2, 4}, {6, 4}, ErrorCode::GpuTensorDimsInvalid, "5 outputs"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("a", Random({2, 4}));
        net.Input("b", Random(c.second));
        net.Add<FullyConnected>("y", Dims{2, 5}, {"a", "b"}, Spans{ToSpan(Random({5, 4})), ToSpan(Random(c.weights))});
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

} // namespace
} // namespace test
