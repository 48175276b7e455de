/*
 * Drives Run with a scripted accelerator in place of a real one and checks the printed report or
 * the HostError. A test chooses the support answers and a function that plays the inference on raw
 * input and output pointers; Printed builds a one-operation graph, runs it twice and returns the
 * report with its times masked. The scripts assume that the input is operand 0 and the output
 * operand 1, which follows from the order in which Printed adds them.
 */
#include "host/Run.h"

#include "host/HostError.h"
#include "host/Report.h"

#include <gmock/gmock.h>

#include <functional>
#include <regex>

namespace VeltoHost {
namespace {

using namespace mvx::velto;
using testing::HasSubstr;
using testing::ThrowsMessage;

using Inference = std::function<uint32_t(float* input, float* output)>;

class ScriptedExecutor : public IGraphExecutor {
public:
    ScriptedExecutor(IGraph& graph, Inference inference) : m_Graph(graph), m_Inference(std::move(inference)) {}
    // The addresses are looked up at each execution, so the script sees the memory that the
    // operands have at that moment.
    uint32_t execute(IExecuteResult*) override { return m_Inference(Address(0), Address(1)); }
    void release() override {}

private:
    float* Address(OperandId id) { return static_cast<float*>(m_Graph.getOperand(id)->getMemory().address); }

    IGraph& m_Graph;
    Inference m_Inference;
};

struct ScriptedAccelerator : IAccelerator {
    explicit ScriptedAccelerator(Inference inference = {}) : inference(std::move(inference)) {}

    const char* getUniqueIdentifier() override { return "scripted"; }
    uint32_t getVersion() override { return 1; }
    bool getCapability(AcceleratorCapability) override { return false; }
    void isGraphSupported(IGraph*, ExecutionPerformance, IGraphOperationSupportLevelQuery* query) override
    {
        // Indices may repeat or name no operation, which lets a test give wrong answers on
        // purpose.
        for (uint64_t index : answered)
            query->setSupportLevel(index, level, 0);
    }
    Result<IGraphExecutor*> createGraphExecutor(IGraph* graph, IExecutorContext*) override
    {
        // An empty function stands for an accelerator that cannot create an executor.
        if (!inference)
            return {kFailure, nullptr};
        return {kSuccess, new ScriptedExecutor(*graph, inference)};
    }
    void release() override {}

    Inference inference;
    std::vector<uint64_t> answered = {0};
    OperationSupportLevel level = OperationSupportLevel::SUPPORTED;
};

// Two executions of a one-operation graph, as printed, with the times masked.
std::string Printed(ScriptedAccelerator accelerator, bool json = true)
{
    Graph graph;
    graph.Add(OperationType::NEG, {graph.Input({2}, {1.5, -2})}, {});
    graph.Output({2});
    const RunResult result = Run(accelerator, graph, 2);
    std::ostringstream out;
    json ? PrintJson(out, "g", result) : PrintText(out, "g", graph, result);
    // One or two numbers after a key ending in _ms become a single T, so "execute_ms":[0.2,0.3]
    // turns into "execute_ms":[T]. The second number must start with a digit, or the match could
    // run on into the next key.
    return std::regex_replace(out.str(), std::regex(R"((_ms":\[?)[-+.e0-9]+(,[0-9][-+.e0-9]*)?)"), "$1T");
}

uint32_t Negate(float* input, float* output)
{
    output[0] = -input[0];
    output[1] = -input[1];
    return kSuccess;
}

TEST(RunTest, ReportsAsFarAsTheStepsWereReached)
{
    ScriptedAccelerator refusing(Negate);
    // An inference is supplied, so it is the support level that keeps "created" out of the report.
    refusing.level = OperationSupportLevel::UNSUPPORTED_OPERAND;
    EXPECT_EQ(Printed(refusing), "{\"graph\":\"g\",\"support\":[2]}\n");
    EXPECT_EQ(Printed(ScriptedAccelerator()), "{\"graph\":\"g\",\"support\":[0],\"created\":false}\n");
    EXPECT_THAT(Printed(ScriptedAccelerator(Negate)),
                HasSubstr(R"("created":true,"status":0,"outputs":[[-1.5,2]],"create_ms":T,"execute_ms":[T]})"));
    EXPECT_THAT(Printed(ScriptedAccelerator(Negate), false),
                testing::ContainsRegex("0 +NEG +supported\n  output 0 \\[2\\]: -1.5, 2\n"));
}

TEST(RunTest, KeepsTheFirstFailureAndPoisonsOutputsBeforeEachExecution)
{
    // The first execution writes the outputs but returns 7; the second succeeds and writes
    // nothing. The report must keep the 7, and show "nan" rather than the values left from the
    // first execution.
    const auto writesOnlyOnce = [first = true](float* input, float* output) mutable {
        return std::exchange(first, false) ? Negate(input, output) + 7 : kSuccess;
    };
    EXPECT_THAT(Printed(ScriptedAccelerator(writesOnlyOnce)), HasSubstr(R"("status":7,"outputs":[["nan","nan"]])"));
}

TEST(RunTest, CatchesAnAcceleratorThatBreaksTheRules)
{
    const auto answering = [](std::vector<uint64_t> indices) {
        ScriptedAccelerator accelerator;
        accelerator.answered = std::move(indices);
        return accelerator;
    };
    // Both operands hold two floats, so out[2] is just past the end and in[-1] just before the
    // start. The graph has operation 0 alone, which must be answered exactly once.
    const std::pair<ScriptedAccelerator, const char*> cases[] = {
        {ScriptedAccelerator([](float*, float* out) { return out[2] = out[1], kSuccess; }), "memory of operand 1"},
        {ScriptedAccelerator([](float* in, float*) { return in[-1] = 0, kSuccess; }), "memory of operand 0"},
        {answering({}), "0 times for operation 0"},
        {answering({0, 0}), "2 times for operation 0"},
        {answering({0, 1}), "operation 1, which does not exist"},
    };
    // Printed takes its accelerator by value, so the constant table entry is copied before Run
    // uses it.
    for (const auto& entry : cases)
        EXPECT_THAT([&] { Printed(entry.first); }, ThrowsMessage<HostError>(HasSubstr(entry.second)));
}

} // namespace
} // namespace VeltoHost
