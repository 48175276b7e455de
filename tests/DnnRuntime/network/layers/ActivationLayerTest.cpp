/*
 * Checks activation layers against a reference, and checks when an activation may be computed
 * inside the kernel that made its input. The first test sweeps functions, shapes and storages over
 * the modes. The fixture's tests then have a producer write a tensor, aliases give it further
 * names without a copy, and a logistic layer read one of them. Fusing changes what the producer
 * writes, so it is right as long as nothing else sees that tensor. Kernel counts or a second
 * output show what happened.
 */
#include "DnnRuntime/kernels/compute/ActivationKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"

namespace test {
namespace {

using DlSystem::ActivationFunction;
using ActFunc = ActivationFunction::ActFunc;

const ActivationFunction kRelu6(ActFunc::Clamp, 0, 0, 0, 6);

TEST(ActivationLayer, MatchesTheDefinitions)
{
    const struct {
        ActivationFunction activation;
        Dims dims;
        Stored stored;
    } cases[] = {
        {ActFunc::Relu, {1, 7, 9, 5}, Stored::Image},
        {ActFunc::Tanh, {2, 3, 4, 8}, Stored::Buffer},
        {ActFunc::Logistic, {3, 10}, Stored::Feature},
        {kRelu6, {2, 3, 7}, Stored::Btf},
        {{ActFunc::Clamp, 0, 0, -1, 1}, {1}, Stored::DirtyImage},
        {ActFunc::Reserved, {3, 2, 5}, Stored::Degenerate},
        {ActFunc::Relu, {1, 1, 6000, 20}, Stored::Buffer}, // folded, with an empty row
    };
    for (const auto& c : cases) {
        // The range reaches past both ends of the clamps, 0 to 6 and -1 to 1.
        const Tensor x = Random(c.dims, 1, -8, 8);
        for (const Mode mode : kAllModes) {
            Network net(mode);
            net.Input("x", x, c.stored);
            net.Add<Neuron>("y", c.dims, "x").activation = c.activation;
            EXPECT_TRUE(net.Gives("y", reference::Activate(x, c.activation)));
        }
    }
}

// "p" is a copy of the input, made by a kernel that an activation can be fused into.
class Squashing : public testing::Test {
protected:
    // The predicate returns false, so this kernel is not squashed into an earlier one. `scale` is
    // captured by value because the callback runs when the network is built, after this method has
    // returned.
    void AddProducer(float scale = 1)
    {
        net.Input("x", x);
        net.AddCustom("p", x.dims, "x", [scale](DnnRuntime::GpuLayer& layer, DnnRuntime::NeuralNetworkGpu& gpu) {
            const auto input = layer.StoredInput(gpu.GetBufferCatalog(), 0);
            layer.SquashOrAppend(
                gpu, input, [](auto&) { return false; },
                [&] {
                    auto kernel = DnnRuntime::ActivationImageKernel::Create(gpu.GetContext(), input.PaddedDim(), {});
                    kernel->SetOutputScalingFactor(scale);
                    return kernel;
                });
        });
    }

    // Each output is the input's tensor, `copies` times over.
    void AddAlias(const Names& outputs, const std::string& input, size_t copies = 1)
    {
        net.AddCustom(outputs, Dims{copies, 2, 3, 5}, input,
                      [=](DnnRuntime::GpuLayer& layer, DnnRuntime::NeuralNetworkGpu& gpu) {
                          const int id = layer.StoredInput(gpu.GetBufferCatalog(), 0).TensorId(0);
                          for (size_t output = 0; output < outputs.list.size(); ++output)
                              layer.AliasOutput(gpu.GetBufferCatalog(), output, std::vector(copies, id));
                      });
    }

    void AddLogistic(const std::string& input, size_t batch = 1)
    {
        net.Add<Neuron>("y", Dims{batch, 2, 3, 5}, input).activation = ActFunc::Logistic;
    }

    // Also checks that `witness`, another view of the producer's result, is left as it was.
    void ExpectStandalone(const std::string& witness)
    {
        // Had the activation been fused, the shared tensor would hold logistic values and the
        // witness would no longer equal x.
        const std::vector<Tensor> outputs = net.Run({"y", witness});
        EXPECT_TRUE(Matches(outputs[0], reference::Activate(x, ActFunc::Logistic), 1e-4));
        EXPECT_TRUE(Matches(outputs[1], x));
    }

    const Tensor x = Random({1, 2, 3, 5});
    Network net;
};

TEST_F(Squashing, FusesThroughAChainOfAliases)
{
    AddProducer();
    AddAlias("a", "p");
    AddLogistic("a");
    EXPECT_TRUE(net.Gives("y", reference::Activate(x, ActFunc::Logistic)));
    EXPECT_EQ(net.CountKernels("activate_image"), 1u);

    // Debug mode turns fusing off, so after the rebuild producer and activation are two kernels.
    net.SetDebugMode();
    net.Build("y");
    EXPECT_EQ(net.CountKernels("activate_image"), 2u);
}

TEST_F(Squashing, NotWhenAnotherNameIsAnOutput)
{
    AddProducer();
    AddAlias("a", "p");
    AddLogistic("a");
    ExpectStandalone("p");
}

TEST_F(Squashing, NotWhenAnotherNameHasASecondReader)
{
    AddProducer();
    AddAlias("a", "p");
    AddLogistic("a");
    // Added after the activation, so the decision has to take in readers further down the network.
    AddAlias("late", "p");
    ExpectStandalone("late");
}

TEST_F(Squashing, NotWhenOneLayerGaveTheTensorTwoNames)
{
    AddProducer();
    // "a" has a single reader; the other use of the tensor is reached through its sibling name
    // "b".
    AddAlias({"a", "b"}, "p");
    AddLogistic("a");
    AddAlias("late", "b");
    ExpectStandalone("late");
}

TEST_F(Squashing, NotWhenTheTensorIsTwiceInTheBatch)
{
    AddProducer();
    // Both batch elements are the same tensor. Squashing once per element would apply the function
    // twice: an input of 0 would give logistic(0.5), about 0.62, instead of 0.5.
    AddAlias("a", "p", 2);
    AddLogistic("a", 2);
    const Tensor once = reference::Activate(x, ActFunc::Logistic);
    EXPECT_TRUE(net.Gives("y", Generate({2, 2, 3, 5}, [&](const Dims& i) { return once.At(0, i[1], i[2], i[3]); })));
}

TEST_F(Squashing, NotOntoAScalingFactor)
{
    // The activation must see the halved value. An input of 2 should give logistic(1), about 0.73,
    // and not half of logistic(2), about 0.44.
    AddProducer(0.5F);
    AddLogistic("p");
    EXPECT_TRUE(net.Gives("y", reference::Activate(Map(x, [](double v) { return v / 2; }), ActFunc::Logistic)));
}

TEST(Aliasing, RefusesANameInUseAndNoTensors)
{
    const auto build = [](bool nameInUse) {
        Network net;
        net.Input("x", Tensor(Dims{4}));
        net.AddCustom("y", Dims{4}, "x", [=](DnnRuntime::GpuLayer& layer, DnnRuntime::NeuralNetworkGpu& gpu) {
            auto& catalog = gpu.GetBufferCatalog();
            // With the name taken, the call below still passes an empty list, and the error
            // expected is the one about the name, so the name is checked first.
            if (nameInUse)
                layer.AliasOutput(catalog, 0, layer.StoredInput(catalog, 0).TensorIds());
            layer.AliasOutput(catalog, 0, {});
        });
        net.Build("y");
    };
    EXPECT_RAISES(build(true), DlSystem::ErrorCode::GpuBufferNameReused, "already in use");
    EXPECT_RAISES(build(false), DlSystem::ErrorCode::GpuBufferNotFound, "no tensors for its output y");
}

} // namespace
} // namespace test
