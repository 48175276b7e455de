/*
 * Creates executors for a small graph, runs them and checks the values they deliver, the driver
 * state they leave and the graphs they refuse. The fixture builds a RELU followed by a RELU6, and
 * a test extends or alters that graph before it calls Create. Driver() is state shared by the
 * whole process, which is why it is reset before anything is counted.
 */
#include "Operations.h"
#include "accelerator/TavrinAccelerator.h"
#include "host/Run.h"
#include "support/Driver.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cstdlib>

namespace test {
namespace {

using mvx::velto::IGraphExecutor;
using mvx::velto::kFailure;
using mvx::velto::kSuccess;
using testing::ElementsAre;

class Executor : public testing::Test {
protected:
    // The outputs are listed against the order in which they are computed.
    Executor()
    {
        // The values -2, 0.5 and 9 become 0, 0.5 and 9 in rectified, then 0, 0.5 and 6 in clamped.
        // Since rectified is both a graph output and the input of RELU6, it has to be readable in
        // both roles.
        input = graph.Input({3}, {-2, 0.5, 9});
        const auto clamped = graph.Output({3});
        rectified = graph.Output({3});
        graph.Add(Op::RELU, {input}, {rectified});
        graph.Add(Op::RELU6, {rectified}, {clamped});
        Driver().Reset();
    }

    // A refusal shows as a null result, and the status has to agree with the pointer. The caller
    // owns the executor.
    std::unique_ptr<IGraphExecutor> Create()
    {
        const auto [status, executor] = accelerator.createGraphExecutor(&graph, &graph);
        EXPECT_EQ(status, executor ? kSuccess : kFailure);
        return std::unique_ptr<IGraphExecutor>(executor);
    }

    // The context is declared before the accelerator, which takes its address, and so also
    // outlives it.
    VeltoHost::AcceleratorContext context;
    mvx::velto::gpu::TavrinAccelerator accelerator{&context};
    Graph graph;
    VeltoHost::OperandId input;
    VeltoHost::OperandId rectified;
};

TEST_F(Executor, RunsManyTimesWhileTheHostMovesItsMemory)
{
    const auto executor = Create();
    for (int run = 0; run < 20; ++run) {
        // The third value rises with the run, so results left from an earlier run would show; from
        // run 7 on, RELU6 holds it at 6.
        graph.At(input).SetValues({-2, 0.5, 1.0 * run});
        ASSERT_EQ(VeltoHost::Execute(*executor, graph), kSuccess);
        EXPECT_THAT(graph.At(graph.getOutput(0)).OutputValues(), ElementsAre(0, 0.5, std::min(run, 6)));
        EXPECT_THAT(graph.At(rectified).OutputValues(), ElementsAre(0, 0.5, run));
    }

    EXPECT_EQ(executor->execute(nullptr), kFailure) << "the operands have no memory now";
    // The failed call must leave the executor usable.
    EXPECT_EQ(VeltoHost::Execute(*executor, graph), kSuccess);
    // A second release has to do nothing, and the driver objects must be gone while the executor
    // itself still exists.
    executor->release();
    executor->release();
    EXPECT_EQ(Driver().LiveObjects(), 0u);
    EXPECT_EQ(VeltoHost::Execute(*executor, graph), kFailure);
}

TEST_F(Executor, IntegersPassExactlyWhereNoKernelIsNeeded)
{
    // A 32-bit float would turn -16777217, which is -(2^24 + 1), into -16777216, so any detour
    // through floats changes the result.
    const auto first = graph.Input({1, 1, 1, 2}, {INT32_MAX, -16777217}, kInt);
    const auto second = graph.Input({1, 1, 1, 2}, {INT32_MIN, 5}, kInt);
    const auto joined = graph.Tensor({2, 1, 1, 2}, kInt);
    const auto result = graph.Output({2, 1, 1, 2}, kInt);
    graph.Add(Op::CONCATENATION, {first, second, graph.Int(0)}, {joined});
    graph.Add(Op::TRANSPOSE, {joined, graph.Ints({0, 1, 2, 3})}, {result});

    EXPECT_THAT(SupportLevels(graph), testing::Each(OSL::SUPPORTED));
    const auto executor = Create();
    ASSERT_TRUE(executor);
    ASSERT_EQ(VeltoHost::Execute(*executor, graph), kSuccess);
    EXPECT_THAT(graph.At(result).OutputValues(), ElementsAre(INT32_MAX, -16777217, INT32_MIN, 5));
}

TEST_F(Executor, PreferenceChoosesHintAndPriority)
{
    const struct {
        int32_t preference;
        std::vector<uint32_t> firstHint;
        size_t properties;
    } cases[] = {{0, {0x40C5}, 2}, {1, {0x40C4}, 0}, {2, {}, 2}};
    for (const auto& c : cases) {
        Driver().Reset();
        graph.SetPreference(c.preference);
        ASSERT_TRUE(Create());
        std::vector<uint32_t> hints = Driver().PerfHints();
        // Only the first hint is compared. The minimum keeps an empty list empty, where a plain
        // resize to 1 would add a zero.
        hints.resize(std::min<size_t>(hints.size(), 1));
        EXPECT_EQ(hints, c.firstHint);
        EXPECT_EQ(Driver().ContextProperties().back().size(), c.properties);
    }
}

TEST_F(Executor, RefusesAnOutputListedTwice)
{
    graph.MarkOutput(rectified);
    EXPECT_FALSE(Create());
}

// This one is thrown, and not as a RuntimeException.
TEST_F(Executor, RefusesAnOutputThatDoesNotExist)
{
    // Ids count from 0, so the operand count is the first id that does not exist.
    graph.MarkOutput(graph.getOperandCount());
    EXPECT_FALSE(Create());
}

// The driver is loaded and the device checked once in a process, so each case gets a process of its own.
TEST_F(Executor, FailsWithoutASupportedDevice)
{
    // This style starts the test program anew for the child, which therefore inherits no loaded
    // driver.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const auto createWith = [this](const char* variable, const char* value) {
        setenv(variable, value, 1);
        // EXPECT_EXIT matches the reason against stderr, so the log has to go there. Exit code 0
        // stands for a refused creation.
        DebugLog::Logger::InitializeStderr({});
        std::_Exit(Create() ? 1 : 0);
    };
    const char* const reason = "option GPU that is not supported on this platform";
    EXPECT_EXIT(createWith("LD_LIBRARY_PATH", "/nowhere"), testing::ExitedWithCode(0), reason);
    EXPECT_EXIT(createWith("TAVRIN_STANDIN_PROFILE", "UnknownModel"), testing::ExitedWithCode(0), reason);
}

} // namespace
} // namespace test
