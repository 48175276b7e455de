/*
 * Takes one BufferManager through registration and lookup of runtime buffers and of the host
 * buffers that shadow them. The steps build on each other: later lookups depend on which names got
 * a shadow, a runtime buffer, a null or nothing before.
 */
#include "DnnRuntime/network/BufferManager.h"

#include "DnnRuntime/network/Config.h"
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/FxpTensor.h"
#include "support/LayerFixture.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cinttypes>
#include <cstdio>

namespace test {
namespace {

using namespace DnnRuntime;
using testing::ElementsAre;

TEST(BufferManager, PrefersShadowsAndFallsBackToRuntimeBuffers)
{
    Network net;
    net.Add<Neuron>("mid", Dims{4}, "in");
    net.Add<Neuron>("out", Dims{4}, "mid");
    Config config;
    config.Load(net.Records());
    // The outputs are given as "out", "mid" but come back as "mid", "out", so callers can't rely
    // on the order they passed.
    BufferManager manager(config, {"in"}, {"out", "mid"});
    EXPECT_THAT(manager.GetInputNames(), ElementsAre("in"));
    EXPECT_THAT(manager.GetOutputNames(), ElementsAre("mid", "out"));

    // The two tensors differ in rank, so the dims {1, 4} looked up below can only come from the
    // runtime buffer.
    const auto buffer = std::make_shared<CpuFloatTensor>(Dims{1, 4});
    const auto shadow = std::make_shared<CpuFloatTensor>(Dims{4});
    {
        LogCapture log;
        manager.AddHostOutputBuffer("out", shadow);
        // The whole address, which is wider than an int.
        char line[64];
        std::snprintf(line, sizeof(line), "name out ptr 0x%" PRIxPTR "\n", reinterpret_cast<uintptr_t>(shadow.get()));
        EXPECT_THAT(log.Take(), testing::EndsWith(line));
    }
    LogCapture log(".*=WARN");
    manager.AddBuffer("in", buffer);
    // A null host buffer is accepted silently, yet it occupies the name: the next call warns that
    // "in" exists and still replaces both buffer and type.
    manager.AddHostInputBuffer("in", nullptr, BufferManager::InputType{});
    EXPECT_EQ(log.Take(), "");
    manager.AddHostInputBuffer("in", shadow, BufferManager::InputType::Opaque);
    EXPECT_THAT(log.Take(), testing::HasSubstr("BufferManager::AddHostInputBuffer already exists in"));

    EXPECT_THAT(manager.GetHostInputNames(), ElementsAre("in"));
    EXPECT_EQ(manager.GetHostInputBufferType("in"), BufferManager::InputType::Opaque);
    EXPECT_EQ(manager.GetHostInputBuffer("in"), shadow);
    // "in" has a shadow only as an input, so the output lookup falls back to the runtime buffer.
    EXPECT_EQ(manager.GetHostOutputBuffer("in"), buffer);
    EXPECT_EQ(manager.GetHostOutputBuffer("out"), shadow);
    EXPECT_EQ(manager.GetHostBufferName(manager.GetHostInputBufferIter("in")->first), "in");
    EXPECT_EQ(manager.GetBuffer<CpuFloatTensor>("in"), buffer);
    // For a known name, a lookup that finds no buffer of the requested type gives null; only an
    // unknown name raises, as the last check shows.
    EXPECT_EQ(manager.GetBuffer<FxpTensor>("in"), nullptr);
    EXPECT_EQ(manager.GetBuffer<HostTensor<unsigned char>>("out"), nullptr);
    EXPECT_EQ(manager.GetOutputDimByName("in"), (Dims{1, 4}));

    // A null runtime buffer has empty dims and doesn't count as a fallback for the host output.
    manager.AddBuffer("mid", nullptr);
    EXPECT_EQ(manager.GetOutputDimByName("mid"), Dims{});
    EXPECT_RAISES(manager.GetHostOutputBuffer("mid"), 200, "Failed to find platform tensor of name mid");
    EXPECT_RAISES(manager.GetHostInputBufferIter("out"), 200, "Failed to find host buffer name out");
    EXPECT_RAISES(manager.GetHostInputBufferType("mid"), 200, "Failed to find host input buffer type for name mid");
    EXPECT_RAISES(manager.GetBuffer<CpuFloatTensor>("nothing"), 200, "Cannot find buffer nothing");
}

} // namespace
} // namespace test
