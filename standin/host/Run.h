// Takes a graph through an accelerator as the host service does: ask, create, execute.
#pragma once

#include "host/Graph.h"

namespace VeltoHost {

using mvx::velto::OperationSupportLevel;

class AcceleratorContext final : public mvx::velto::IAcceleratorContext {
public:
    explicit AcceleratorContext(bool debug = false) : m_Debug(debug) {}
    bool isDebugEnabled() override { return m_Debug; }

private:
    bool m_Debug;
};

// One entry per operation.
struct Support {
    std::vector<OperationSupportLevel> levels;
    std::vector<float> performance;

    bool All() const;
};

// Filled as far as the steps were reached.
struct RunResult {
    Support support;
    bool created = false;
    uint32_t status = mvx::velto::kSuccess; // of the first execution that failed
    std::vector<Values> outputs;            // of the last execution
    double createMs = 0;
    std::vector<double> executeMs;

    bool Succeeded() const { return created && status == mvx::velto::kSuccess; }
};

// Throws HostError unless every operation is answered exactly once.
Support QuerySupport(mvx::velto::IAccelerator& accelerator, Graph& graph);

// One execution. Throws HostError if it wrote outside an operand's memory.
uint32_t Execute(mvx::velto::IGraphExecutor& executor, Graph& graph);

// Creates an executor only if every operation is supported.
RunResult Run(mvx::velto::IAccelerator& accelerator, Graph& graph, unsigned executions = 1);

// Without the support check.
RunResult RunUnasked(mvx::velto::IAccelerator& accelerator, Graph& graph, unsigned executions = 1);

} // namespace VeltoHost
