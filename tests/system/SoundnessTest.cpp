// The whole plug-in under driver failures, threads and repetition.
#include "DnnRuntime/platform/OpenCLFunctions.h"
#include "accelerator/TavrinAccelerator.h"
#include "host/Run.h"
#include "support/Driver.h"
#include "support/HostNetworks.h"
#include "support/ProcessMemory.h"

#include <gtest/gtest.h>

#include <thread>

namespace test {
namespace {

using mvx::velto::IGraphExecutor;
using mvx::velto::kSuccess;
using VeltoHost::Graph;
using VeltoHost::RunResult;

constexpr int32_t kOutOfResources = -5;

class Soundness : public testing::Test {
protected:
    RunResult Run(Graph& graph, unsigned executions = 1) { return VeltoHost::Run(accelerator, graph, executions); }

    std::unique_ptr<IGraphExecutor> Create(Graph& graph)
    {
        const auto [status, executor] = accelerator.createGraphExecutor(&graph, &graph);
        return std::unique_ptr<IGraphExecutor>(executor);
    }

    VeltoHost::AcceleratorContext context;
    mvx::velto::gpu::TavrinAccelerator accelerator{&context};
    Graph network = SmallClassifier().graph;
};

using DriverFaults = Soundness;
using Threads = Soundness;
using Memory = Soundness;

// A release that fails leaks by definition, and the wrappers cannot report a retain that fails.
bool CountsReferences(const std::string& function)
{
    return function.rfind("clRetain", 0) == 0 || function.rfind("clRelease", 0) == 0;
}

TEST_F(DriverFaults, EachCallMayFail)
{
    const RunResult good = Run(network);
    ASSERT_TRUE(good.Succeeded());
    Driver().Reset();
    Run(network, 2);

    std::vector<std::pair<std::string, size_t>> calls;
#define COUNT_CALLS(name, ...) calls.emplace_back(#name, Driver().CallCount(#name));
    OPENCL_SHIM_FUNCTIONS(COUNT_CALLS)
#undef COUNT_CALLS

    size_t injected = 0;
    size_t reported = 0;
    for (const auto& [function, count] : calls) {
        for (size_t n = 1; n <= count && !CountsReferences(function); ++n, ++injected) {
            SCOPED_TRACE(function + " call " + std::to_string(n));
            Driver().Reset();
            Driver().FailNthCall(function, n, kOutOfResources);

            // Only one call fails, so of two executions at most one may, and whichever succeeds must be right.
            size_t successes = 0;
            if (const auto executor = Create(network)) {
                for (int execution = 0; execution < 2; ++execution) {
                    if (VeltoHost::Execute(*executor, network) != kSuccess)
                        continue;
                    ++successes;
                    ASSERT_EQ(network.At(network.getOutput(0)).OutputValues(), good.outputs[0]);
                }
                ASSERT_GE(successes, 1u);
            }
            reported += successes < 2 ? 1 : 0;
            ASSERT_EQ(Driver().LiveObjects(), 0u);
        }
    }
    Driver().Reset();
    std::printf("%zu calls failed in turn; the host was told of %zu\n", injected, reported);
    EXPECT_GT(reported, injected / 2);
}

// Alone in its process, as CTest runs it, the threads also race to load the driver and to read the device's facts.
TEST_F(Threads, SeparateExecutorsRunAtOnce)
{
    constexpr size_t kThreads = 4;
    std::vector<RunResult> results(3 * kThreads);
    std::vector<std::thread> threads;
    for (size_t thread = 0; thread < kThreads; ++thread) {
        threads.emplace_back([&, thread] {
            Graph graph = SmallClassifier().graph;
            graph.SetRelaxed(thread % 2 == 1);
            for (size_t i = thread; i < results.size(); i += kThreads)
                results[i] = Run(graph, 20);
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    for (size_t i = 0; i < results.size(); ++i) {
        network.SetRelaxed(i % 2 == 1);
        ASSERT_TRUE(results[i].Succeeded());
        EXPECT_EQ(results[i].outputs, Run(network).outputs);
    }
}

// Repeats `action` until caches have settled, then `count` times more, and returns how much the process grew in those.
template <typename Action>
ptrdiff_t GrowthOver(int count, Action action)
{
    const auto residentAfter = [&](int repeats) {
        for (int i = 0; i < repeats; ++i)
            action();
        Driver().Reset(); // it keeps a record of hints and contexts
        return static_cast<ptrdiff_t>(ResidentBytes());
    };
    const ptrdiff_t before = residentAfter(count / 4);
    const ptrdiff_t growth = residentAfter(count) - before;
    std::printf("grew by %td KiB over %d repeats\n", growth / 1024, count);
    return growth;
}

TEST_F(Memory, StaysFlat)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer holds freed memory back";
#endif
    constexpr ptrdiff_t kSlack = 512 * 1024;
    auto executor = Create(network);
    ASSERT_EQ(VeltoHost::Execute(*executor, network), kSuccess);
    const size_t objects = Driver().LiveObjects();
    EXPECT_LT(GrowthOver(1000, [&] { ASSERT_EQ(VeltoHost::Execute(*executor, network), kSuccess); }), kSlack);
    EXPECT_EQ(Driver().LiveObjects(), objects);

    executor.reset();
    EXPECT_LT(GrowthOver(200, [&] { ASSERT_TRUE(Run(network).Succeeded()); }), kSlack);
    EXPECT_EQ(Driver().LiveObjects(), 0u);
}

} // namespace
} // namespace test
