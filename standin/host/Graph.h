// The host's graph, read from a file or built in a few lines:
//
//     Graph graph;
//     graph.Add(OperationType::ADD, {graph.Input({2}, {1, -5}), graph.Input({2}, {2, 3}), graph.Int(0)},
//               {graph.Output({2})});
//
// Ids are not checked here, so that a test can hand the plug-in a broken graph.
#pragma once

#include "host/Operand.h"

#include <deque>

namespace VeltoHost {

using mvx::velto::OperationType;
using OperandId = uint64_t;
using OperandIds = std::vector<OperandId>;

class Operation final : public mvx::velto::IOperation {
public:
    Operation(OperationType type, OperandIds inputs, OperandIds outputs);

    OperationType getType() override { return m_Type; }
    uint64_t getInputCount() override { return m_Inputs.size(); }
    uint64_t getInput(uint64_t index) override { return m_Inputs.at(index); }
    uint64_t getOutputCount() override { return m_Outputs.size(); }
    uint64_t getOutput(uint64_t index) override { return m_Outputs.at(index); }

private:
    OperationType m_Type;
    OperandIds m_Inputs;
    OperandIds m_Outputs;
};

// Serves as the context of its own executors too.
class Graph final : public mvx::velto::IGraph, public mvx::velto::IExecutorContext {
public:
    static constexpr OperandType kFloat = OperandType::TENSOR_FLOAT32;

    Graph() = default;
    Graph(Graph&&) = default;
    Graph& operator=(Graph&&) = default;

    // An operand without data: an intermediate result if an operation writes it, else an omitted operand.
    OperandId Tensor(Shape shape, OperandType type = kFloat);
    OperandId Constant(Shape shape, const Values& values, OperandType type = kFloat);
    // The values may be left out where the graph is not executed.
    OperandId Input(Shape shape, const Values& values = {}, OperandType type = kFloat);
    OperandId Output(Shape shape, OperandType type = kFloat);
    OperandId Int(int32_t value) { return Constant({}, {static_cast<double>(value)}, OperandType::INT32); }
    OperandId Float(float value) { return Constant({}, {value}, OperandType::FLOAT32); }
    OperandId Bool(bool value) { return Constant({}, {value ? 1.0 : 0.0}, OperandType::BOOL); }
    // A constant rank-1 integer tensor.
    OperandId Ints(const Values& values);

    void Add(OperationType type, OperandIds inputs, OperandIds outputs);
    void MarkInput(OperandId id);
    void MarkOutput(OperandId id);
    void SetRelaxed(bool relaxed) { m_Relaxed = relaxed; }
    void SetPreference(int32_t preference) { m_Preference = preference; }

    Operand& At(OperandId id) { return m_Operands.at(id); }

    // Inputs and outputs have memory only between these two calls, and the outputs start out poisoned. The second
    // throws HostError if anything was written outside an operand's memory.
    void BeginExecution();
    void EndExecution();

    uint64_t getOperandCount() override { return m_Operands.size(); }
    mvx::velto::IOperand* getOperand(uint64_t id) override { return &At(id); }
    uint64_t getOperationCount() override { return m_Operations.size(); }
    mvx::velto::IOperation* getOperation(uint64_t index) override { return &m_Operations.at(index); }
    uint64_t getInputCount() override { return m_Inputs.size(); }
    uint64_t getInput(uint64_t index) override { return m_Inputs.at(index); }
    uint64_t getOutputCount() override { return m_Outputs.size(); }
    uint64_t getOutput(uint64_t index) override { return m_Outputs.at(index); }
    bool isRelaxedFloat32toFloat16(uint32_t) override { return m_Relaxed; }
    int32_t getPreference(uint32_t) override { return m_Preference; }

private:
    std::deque<Operand> m_Operands;
    std::deque<Operation> m_Operations;
    OperandIds m_Inputs;
    OperandIds m_Outputs;
    bool m_Relaxed = false;
    int32_t m_Preference = mvx::velto::kPreferFastSingleAnswer;
};

} // namespace VeltoHost
