/*
 * Covers the settings and the index that a network is built from: the processor and profile
 * options, the list of runtimes, and the lookup tables from buffers to layers. For each it checks
 * both the stored result and how contradictory or duplicate entries are handled.
 */
#include "DnnRuntime/network/Config.h"
#include "DnnRuntime/network/DnnRuntimeConfig.h"
#include "support/LayerFixture.h"

namespace test {
namespace {

using namespace DnnRuntime;
using Options = INeuralNetworkConfig;

TEST(NeuralNetworkConfig, RefusesContradictionsAndKeepsItsOptions)
{
    const struct {
        Options::Option first;
        Options::Option second;
        const char* text;
    } cases[] = {
        {Options::GPU, Options::DSP, "option DSP that is not supported on this platform."},
        {Options::GPU, Options::CPU, "More than one processor selected"},
        {Options::HIGH_PERFORMANCE_PROFILE, Options::POWER_SAVER_PROFILE, "More than one performance profile selected"},
        {Options::BASIC_PROFILING_LEVEL, Options::DETAILED_PROFILING_LEVEL, "More than one profiling level selected"},
    };
    for (const auto& c : cases) {
        const auto config = Options::CreateNeuralNetworkConfig();
        config->Set(c.first, true);
        EXPECT_RAISES(config->Set(c.second, true), 101, c.text);
        // The refused call must leave no trace: the first option stays set and the second stays
        // unset.
        EXPECT_TRUE(config->Get(c.first) && !config->Get(c.second));
    }

    // Used directly, the class accepts two performance profiles without raising. The string names
    // neither of them, nor the half storage option, which was set before half math.
    NeuralNetworkConfig config;
    for (const auto option : {Options::HALF_FLOAT_GPU_STORAGE, Options::HALF_FLOAT_GPU_MATH, Options::GPU,
                              Options::BURST_PROFILE, Options::POWER_SAVER_PROFILE})
        config.Set(option, true);
    EXPECT_EQ(config.ToString(), "GPU | HALF_FLOAT_GPU_MATH");
}

TEST(DnnRuntimeConfig, ListsEachAvailableRuntimeOnce)
{
    using Runtime = RuntimeConfig::Runtime;
    DnnRuntimeConfig config;
    for (const Runtime runtime : {Runtime::Cpu, Runtime::Gpu, Runtime::Dsp, Runtime::Gpu})
        config.AddRuntimeConfig(runtime);
    // The flag makes this entry unequal to the plain GPU one, so both are kept, while the plain
    // GPU entry that was added twice appears once.
    RuntimeConfig flagged(Runtime::Gpu);
    flagged.SetRuntimeFlag(2, true);
    config.AddRuntimeConfig(flagged);
    config.RemoveRuntimeConfig(2);
    EXPECT_EQ(config.GetRuntimeConfigs(), (std::vector{RuntimeConfig(Runtime::Gpu), flagged}));
}

TEST(Config, IndexesBuffersLayersAndSubNetworks)
{
    Network net;
    net.Add<Neuron>("a", Dims{4}, "in");
    net.Add<Neuron>("b", Dims{5}, "a");
    net.Add<ElementwiseOp>("c", Dims{6}, {"b", "b", "a"});
    Config config;
    config.Load(net.Records());

    EXPECT_EQ(config.GetOutputDimByBuffer("b"), Dims{5});
    EXPECT_EQ(config.GetOutputDimByBuffer("in"), Dims{});
    // Layers are numbered in the order they were added. "a" feeds layers 1 and 2; "b" feeds layer
    // 2 through two inputs but is listed once. No layer makes "in", so its producer is the empty
    // name.
    EXPECT_EQ(config.OutputBufferToLayerWithInput("a"), (Indices{1, 2}));
    EXPECT_EQ(config.OutputBufferToLayerWithInput("b"), Indices{2});
    EXPECT_EQ(config.OutputBufferToLayer("in"), "");
    EXPECT_RAISES(config.GetOutputDimByBuffer("nothing"), 200, "Cannot find buffer nothing in output dim map.");

    // The end is exclusive: 0 to 2 takes layers "a" and "b". "a" is read inside the part, yet it
    // is also an output because "c" outside needs it. An empty range such as 1 to 1 is refused.
    config.AddNetwork(0, 2, nullptr, {});
    const NetworkDesc& part = *config.NetworksRange().first;
    EXPECT_EQ(config.BuffersIdsToNames(part.inputs), Network::Strings{"in"});
    EXPECT_EQ(config.BuffersIdsToNames(part.outputs), (Network::Strings{"a", "b"}));
    EXPECT_RAISES(config.AddNetwork(1, 1, nullptr, {}), 403);

    net.Append(Neuron("d", Dims{6}, 3, "c", "a"));
    EXPECT_RAISES(Config().Load(net.Records()), 401, "Buffer already exists in the map.");
    // The earlier "d" is still there and still repeats buffer "a", so this load meets both clashes
    // and has to report the one of the layer names.
    net.Append(Neuron("d", Dims{6}, 4, "c", "e"));
    EXPECT_RAISES(Config().Load(net.Records()), 401, "Layer already exists in the map.");
}

} // namespace
} // namespace test
