/*
 * Builds and runs whole GPU networks and checks their outputs, their diagnostic messages and their
 * errors. Most tests go through the Network fixture; the later ones create GpuRuntime or
 * NeuralNetworkGpu directly, to control the user buffers, the transitions to neighbouring networks
 * and the order of the setup calls. Where a run is expected to work, the data are small enough to
 * check by hand.
 */
#include "DnnRuntime/network/GpuRuntime.h"
#include "DnnRuntime/network/Config.h"
#include "DnnRuntime/network/DiagLogWrapper.h"
#include "DnnRuntime/network/NeuralNetworkConfig.h"
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "DnnRuntime/tensors/HostTransitionHandlers.h"
#include "DnnRuntime/tensors/UserBuffer.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"
#include "support/LayerFixture.h"

#include <gmock/gmock.h>

namespace test {
namespace {

using namespace DnnRuntime;
using ActFunc = DlSystem::ActivationFunction::ActFunc;
using DiagLog::DnnRuntimeMessage;
using testing::ElementsAre;

TEST(GpuRuntime, OutputsThatShareABufferAreAllWritten)
{
    const Tensor x = Distinct({2, 3});
    Network net;
    net.Input("x", x, Stored::Buffer);
    net.AddCustom("alias", x.dims, "x", [](GpuLayer& layer, NeuralNetworkGpu& gpu) {
        // Both names now refer to the same tensors and no kernel copies between them. The run
        // below asks for both outputs, so each host result must be filled from the one GPU tensor.
        layer.AliasOutput(gpu.GetBufferCatalog(), 0, layer.StoredInput(gpu.GetBufferCatalog(), 0).TensorIds());
    });
    for (const Tensor& output : net.Run({"x", "alias"}))
        EXPECT_TRUE(Matches(output, x));
}

TEST(GpuRuntime, ReportsItsStructureOnceAndItsTimesAlways)
{
    Network net;
    net.Input("x", Random({2, 3, 3, 4}));
    net.Add<Neuron>("y", {2, 3, 3, 4}, "x").activation = ActFunc::Tanh;
    net.Run("y");
    EXPECT_TRUE(net.Message().GetExtension(DnnRuntimeMessage::DnnCreate).createmetrics().has_stopmem());

    const auto& first = net.Message().GetExtension(DnnRuntimeMessage::ForwardPropagate);
    const auto& init = first.initmetrics();
    // Layer 0 is the input and layer 1 is "y", so the input has no predecessor and "y" has only
    // layer 0.
    EXPECT_THAT(init.connectivity(0).predecessors(), ElementsAre());
    EXPECT_THAT(init.connectivity(1).predecessors(), ElementsAre(0));
    EXPECT_THAT(init.outputlayers(), ElementsAre(1));
    EXPECT_EQ(init.layerops_size(), 6);
    // These two sizes are asserted, not just expected, because the lines after them index into the
    // lists.
    ASSERT_EQ(first.perlayermetrics_size(), 2);
    const auto& activation = first.perlayermetrics(1);
    ASSERT_EQ(activation.peropmetrics_size(), 2);
    // The ids in `layerops` run through the whole network, while the metrics are grouped by layer:
    // the second op of "y" is at index 1 in its layer but at index 3 overall.
    EXPECT_EQ(activation.peropmetrics(1).id(), init.layerops(3));
    // A layer stops when its last op stops.
    EXPECT_EQ(activation.metrics().stoptime(), activation.peropmetrics(1).metrics().stoptime());
    EXPECT_GE(first.metrics().stoptime(), first.gpumetrics().contextexecutemetrics().stoptime());

    // `first`, `init` and `activation` refer into this message, so they must not be used from here
    // on. The second run fills the message anew, with times for both layers but without the
    // structure.
    net.Message().Clear();
    net.Execute();
    const auto& second = net.Message().GetExtension(DnnRuntimeMessage::ForwardPropagate);
    EXPECT_FALSE(second.has_initmetrics());
    EXPECT_EQ(second.perlayermetrics_size(), 2);
}

TEST(GpuRuntime, RefusesNetworksItCannotBuild)
{
    // Each case gets a fresh network that already has an input "x" of dims {4}, adds its layers,
    // and must fail when "y" is built.
    const struct {
        std::function<void(Network&)> addLayers;
        int code;
        const char* text;
    } cases[] = {
        {[](Network&) {}, 200, "no buffer named y"},
        {[](Network& net) { net.Add<GRU>("y", Dims{4}, "x"); }, 1000, "UnsupportedLayer Layer name: y"},
        {[](Network& net) { net.Add<Neuron>("y", Dims{4}, "nothing"); }, 810, "No buffer named nothing"},
        {[](Network& net) { net.Add<Neuron>("y", Dims{4}, {}); }, 813, "Layer y has no input 0"},
        {[](Network& net) { net.Append(Neuron("y", Dims{4}, 0, "x", "y")); }, 206, "already existing layer y"},
        {[](Network& net) {
             net.AddCustom("y", Dims{4}, "x", [](GpuLayer& layer, NeuralNetworkGpu& gpu) {
                 // An empty list of tensors is caught as a missing output, unlike the next custom
                 // layer, whose list has an entry that is not valid.
                 layer.AliasOutput(gpu.GetBufferCatalog(), 0, {});
             });
         },
         810, "no tensors for its output y"},
        {[](Network& net) {
             net.AddCustom("y", Dims{4}, "x", [](GpuLayer&, NeuralNetworkGpu& gpu) {
                 GpuBufferRecord& record =
                     gpu.GetBufferCatalog().CreateBuffer("y", {4}, DataArrangement::NHWC_IMAGE, CL_FLOAT);
                 // Writes through the reference, so the catalog's own record for "y" changes. It
                 // keeps its dims and layout but names an invalid tensor, which gets past the
                 // check for missing tensors and fails only when the kernel step for the output is
                 // appended.
                 record = GpuBufferRecord(record.FullDim(), record.Layout(), {GpuBufferCatalog::INVALID_ID});
             });
         },
         807, "Failed to append kernel step for output y"},
        {[](Network& net) { net.Append(Input("y", Dims{4}, 1, "x", "y")); }, 815, "Second attempt to reserve"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", Tensor({4}));
        c.addLayers(net);
        EXPECT_RAISES(net.Build("y"), c.code, c.text) << c.text;
    }
}

// The network's index refuses such a record before any layer is made, so the layer is made here.
TEST(GpuLayer, RefusesOutputsWithoutDims)
{
    Neuron record("y", Dims{4}, 0, "x", {"y", "z"});
    // Leaves one set of dims for the two outputs "y" and "z".
    record.SetOutputDims({Dims{4}});
    EXPECT_RAISES(GpuLayer{record}, 802, "number of output dims don't match for layer y");
}

TEST(GpuRuntime, SurvivesBadUserBuffers)
{
    Network net;
    net.Input("x", Tensor({2}));
    net.Add<Neuron>("y", Dims{2}, "x").activation = ActFunc::Relu;
    DiagLog::DiagMessage message;
    EXPECT_RAISES(GpuRuntime(net.Records(), {"y"}, nullptr, message), 103);
    // The one runtime serves every call below. That the last call gives the right values shows
    // that the four refused ones did not leave it unusable.
    GpuRuntime runtime(net.Records(), {"y"}, INeuralNetworkConfig::CreateNeuralNetworkConfig(), message);
    EXPECT_EQ(runtime.GetInputDimensions("x"), Dims{2});

    float x[] = {-1, 2};
    // Starts with values that Relu could not give for this input, so a run that wrote nothing
    // would be noticed.
    float y[] = {7, 7};
    UniformUserBuffer input(x, {2}, Precision::Float32);
    UniformUserBuffer output(y, {2}, Precision::Float32);
    // Four halves take the same 8 bytes as two floats, so the size in bytes alone cannot reveal
    // the mismatch; the runtime has to look at the element type or count.
    UniformUserBuffer halves(y, {4}, Precision::Float16);
    const auto execute = [&](UserBuffer* in, UserBuffer* out) {
        vtu::DlSystem::UserBufferMap buffers;
        buffers.add("x", in);
        buffers.add("y", out);
        // One map serves as inputs and outputs, as the runtime finds its buffers by name.
        runtime.Execute(buffers, buffers, message);
    };
    EXPECT_RAISES(execute(nullptr, &output), 201, "Expected user buffer input for x");
    EXPECT_RAISES(execute(&input, nullptr), 201, "Expected user buffer output for y");
    EXPECT_RAISES(execute(&halves, &output), 201, "Could not copy input x");
    EXPECT_RAISES(execute(&input, &halves), 201, "Could not copy output y");
    execute(&input, &output);
    EXPECT_THAT(y, ElementsAre(0, 2));
}

// A peer that is the host has an input layer; another network has none.
TEST(NeuralNetworkGpu, ExchangesHostTensorsWithItsPeers)
{
    for (const TransitionDomain peer : {TransitionDomain::HostITensor, TransitionDomain::Cpu}) {
        Network net;
        net.Input("x", Tensor({2}));
        net.Add<Neuron>("y", Dims{2}, "x").activation = ActFunc::Relu;
        Config config;
        config.Load(net.Records());
        DlSystem::NetworkDescriptor part;
        // With Cpu as the peer the part starts at layer 1 and holds only "y", so "x" has to arrive
        // through the transition. With the host as the peer it starts at 0 and includes the input
        // layer.
        net.Records().Partition(peer == TransitionDomain::Cpu ? 1 : 0, 2, part);

        float x[] = {-1, 2};
        const auto feed = std::make_shared<HostTensorTransition>();
        feed->setBuffer(std::make_shared<CpuFloatTensor>(Dims{2}, x));
        BufferTransitions inputs{std::make_shared<BufferTransition>(BufferTransition{"x", feed, {}, peer})};
        BufferTransitions outputs{std::make_shared<BufferTransition>(BufferTransition{"y", {}, {}, {}, peer})};
        const auto gpu =
            NeuralNetworkGpu::Create(config, INeuralNetworkConfig::CreateNeuralNetworkConfig(), part, inputs, outputs);
        gpu->FinishInit(nullptr);

        std::vector<float> y;
        // The output transition was passed in empty and is filled in while the network is set up,
        // so it can be fetched only after that.
        const auto drain = TransitionDispatch::expectTransition<HostTensorTransition>(*outputs[0]);
        drain->setOutputFunction([&](const auto& host) { y.assign(host->data(), host->data() + host->getSize()); });
        DiagLog::ForwardPropagateMessage message;
        DiagLogWrapper diag(&message);
        // The order matters: the feed hands over `x` before the pass, and the drain calls the
        // output function with the result after it. Relu turns {-1, 2} into {0, 2}.
        feed->transition();
        gpu->ForwardPropagate(diag);
        drain->transition();
        EXPECT_THAT(y, ElementsAre(0, 2));
    }
}

TEST(NeuralNetworkGpu, DoesNotFinishWithAnInputThatNoLayerFilled)
{
    const Config config;
    NeuralNetworkGpu gpu(config, GPU_NETWORK_FLOAT, INeuralNetworkConfig::CreateNeuralNetworkConfig());
    // Reserves the name without adding a layer that would provide the tensor, so the gap has to be
    // found when the setup is finished.
    gpu.ReserveInputTensor("x");
    EXPECT_RAISES(gpu.FinishInit(nullptr), 810, "Missing input buffer");
}

} // namespace
} // namespace test
