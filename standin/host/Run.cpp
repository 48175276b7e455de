/*
 * Drives an accelerator through the support query, the creation of an executor and a number of
 * timed executions. SupportQuery collects the plug-in's answers and judges them only after the
 * call has returned. A plug-in that breaks the rules causes a HostError, whereas a refused graph
 * or a failed execution is an ordinary RunResult. Run adds the support check in front of
 * RunUnasked, which does the rest.
 */
#include "host/Run.h"

#include "host/HostError.h"

#include <algorithm>
#include <chrono>

namespace VeltoHost {
namespace {

using namespace mvx::velto;
using Clock = std::chrono::steady_clock;

// Notes a wrong answer for later, since an exception must not pass through the plug-in.
class SupportQuery final : public IGraphOperationSupportLevelQuery {
public:
    // The parentheses give each vector one zeroed entry per operation. Those levels mean nothing
    // until an answer replaces them, which Finish makes sure of.
    explicit SupportQuery(size_t operations)
        : m_Support{std::vector<OperationSupportLevel>(operations), std::vector<float>(operations)},
          m_Answers(operations)
    {}

    void setSupportLevel(uint64_t index, OperationSupportLevel level, float performance) override
    {
        // Writing at such an index would go past the vectors, so it is only remembered; the latest
        // one wins.
        if (index >= m_Answers.size()) {
            m_StrayIndex = index;
            return;
        }
        ++m_Answers[index];
        m_Support.levels[index] = level;
        m_Support.performance[index] = performance;
    }

    Support Finish() const
    {
        if (m_StrayIndex)
            Fail("the accelerator answered for operation ", *m_StrayIndex, ", which does not exist");
        // A count of 0 is a forgotten operation and 2 a repeated answer; both are refused.
        for (size_t i = 0; i < m_Answers.size(); ++i)
            if (m_Answers[i] != 1)
                Fail("the accelerator answered ", m_Answers[i], " times for operation ", i);
        return m_Support;
    }

private:
    Support m_Support;
    std::vector<unsigned> m_Answers;
    std::optional<uint64_t> m_StrayIndex;
};

// The executor belongs to the host, which must release it while it still exists and then delete
// it.
struct ExecutorDeleter {
    void operator()(IGraphExecutor* executor) const
    {
        executor->release();
        delete executor;
    }
};

double MillisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

uint32_t TimedExecute(IGraphExecutor& executor, Graph& graph, double& milliseconds)
{
    IExecuteResult result;
    // Memory is allocated and poisoned before the clock starts, and guards are checked after it
    // stops, so only the plug-in's own work is timed. The guards are checked after a failed status
    // too.
    graph.BeginExecution();
    const auto start = Clock::now();
    const uint32_t status = executor.execute(&result);
    milliseconds = MillisecondsSince(start);
    graph.EndExecution();
    return status;
}

} // namespace

bool Support::All() const
{
    // True for an empty list, so a graph without operations counts as supported.
    return std::all_of(levels.begin(), levels.end(),
                       [](OperationSupportLevel level) { return level == OperationSupportLevel::SUPPORTED; });
}

Support QuerySupport(IAccelerator& accelerator, Graph& graph)
{
    // The query lives on this stack frame, so all answers must arrive before isGraphSupported
    // returns.
    SupportQuery query(graph.getOperationCount());
    accelerator.isGraphSupported(&graph, ExecutionPerformance{}, &query);
    return query.Finish();
}

uint32_t Execute(IGraphExecutor& executor, Graph& graph)
{
    double milliseconds = 0;
    return TimedExecute(executor, graph, milliseconds);
}

RunResult Run(IAccelerator& accelerator, Graph& graph, unsigned executions)
{
    Support support = QuerySupport(accelerator, graph);
    RunResult result = support.All() ? RunUnasked(accelerator, graph, executions) : RunResult();
    // Set last, because RunUnasked returns a result whose support is empty.
    result.support = std::move(support);
    return result;
}

RunResult RunUnasked(IAccelerator& accelerator, Graph& graph, unsigned executions)
{
    RunResult result;
    const auto start = Clock::now();
    // The graph is passed twice, once as the graph and once as the executor's context.
    const Result<IGraphExecutor*> creation = accelerator.createGraphExecutor(&graph, &graph);
    result.createMs = MillisecondsSince(start);
    if (creation.status != kSuccess)
        return result;
    if (!creation.value)
        Fail("the accelerator reported success without an executor");
    // Owned before the first execution, so the executor is also released when a damaged guard
    // throws.
    const std::unique_ptr<IGraphExecutor, ExecutorDeleter> executor(creation.value);
    result.created = true;

    for (unsigned i = 0; i < executions; ++i) {
        // Appends a zero and passes a reference to it, which TimedExecute fills in.
        const uint32_t status = TimedExecute(*executor, graph, result.executeMs.emplace_back());
        // The first failure is kept and later executions still run: after success, failure A and
        // failure B, the status is A.
        if (result.status == kSuccess)
            result.status = status;
    }
    for (uint64_t k = 0; k < graph.getOutputCount(); ++k)
        result.outputs.push_back(graph.At(graph.getOutput(k)).OutputValues());
    return result;
}

} // namespace VeltoHost
