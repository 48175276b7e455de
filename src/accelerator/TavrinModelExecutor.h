// Runs one host graph: the runtime built from it, and a user buffer over each of its inputs and outputs.
#pragma once

#include "core/NameMaps.h"
#include "velto/Interfaces.h"

#include <memory>
#include <vector>

namespace DnnRuntime {
class GpuRuntime;
class UserBuffer;
} // namespace DnnRuntime

namespace mvx::velto::gpu {

// Executes on one thread at a time; separate executors are independent.
class TavrinModelExecutor final : public IGraphExecutor {
public:
    // Null, with the reason in the log, if the graph cannot run on this device.
    static std::unique_ptr<TavrinModelExecutor> create(IGraph* graph, IExecutorContext* context);

    TavrinModelExecutor(IGraph* graph, IExecutorContext* context, std::unique_ptr<DnnRuntime::GpuRuntime> runtime);
    ~TavrinModelExecutor() override;

    // Takes the operands' addresses anew each time, so the host may move them between executions.
    uint32_t execute(IExecuteResult* result) override;

    // Frees the GPU's resources. Executions fail from then on.
    void release() override;

private:
    // The buffers by their position among the graph's inputs or outputs, and by their name in the network.
    struct Buffers {
        void Add(size_t position, const std::string& name, IOperand* operand);

        vtu::DlSystem::UserBufferMap byName;
        std::vector<std::unique_ptr<DnnRuntime::UserBuffer>> byPosition;
    };

    bool BindInputs();
    bool BindOutputs(const std::vector<std::pair<std::string, uint32_t>>& outputs);
    void PointAtOperands(Buffers& buffers, uint64_t (IGraph::*operandAt)(uint64_t));

    IGraph* m_Graph;
    IExecutorContext* m_Context;
    std::unique_ptr<DnnRuntime::GpuRuntime> m_Runtime;
    Buffers m_Inputs;
    Buffers m_Outputs;
};

} // namespace mvx::velto::gpu
