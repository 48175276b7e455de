/*
 * Copies a host graph into operands and operations, then hands the operations out so that each
 * follows those that make its inputs. The constructor adds host operands, graph inputs, operations
 * and graph outputs in turn, and a map from host operand to carrier, filled on the way, redirects
 * the readers. The traversal works from the records of producers and consumers that this leaves.
 */
#include "accelerator/PseudoGraph.h"

#include "accelerator/Refusal.h"

namespace mvx::velto::gpu {

PseudoGraph::PseudoGraph(IGraph& graph) : m_HostOperandCount(graph.getOperandCount())
{
    // These go first, so that a host id is also the index of its operand. AddOperand numbers the
    // later ones from there.
    for (uint64_t id = 0; id < m_HostOperandCount; ++id)
        m_Operands.emplace_back(static_cast<OperandId>(id), graph.getOperand(id), true);

    Carriers carriers;
    for (uint64_t k = 0, count = graph.getInputCount(); k < count; ++k) {
        const OperandId hostId = CheckedId(graph.getInput(k));
        const OperandId carrier = AddCarrier(hostId, carriers);
        AddOperation(PseudoOpType::Input, {hostId}, {carrier});
        m_Inputs.insert(carrier);
    }
    for (uint64_t i = 0, count = graph.getOperationCount(); i < count; ++i)
        AddHostOperation(*graph.getOperation(i), static_cast<uint32_t>(i), carriers);

    std::set<OperandId> outputs;
    for (uint64_t k = 0, count = graph.getOutputCount(); k < count; ++k) {
        const OperandId hostId = CheckedId(graph.getOutput(k));
        AddGraphOutput(hostId, carriers);
        // Marks the second entry of an operand listed twice. The last operation is that entry,
        // since AddGraphOutput appends one either way.
        m_Operations.back().m_WellFormed = outputs.insert(hostId).second;
    }
}

OperandId PseudoGraph::CheckedId(uint64_t hostId) const
{
    REQUIRE(IsHostOperand(hostId));
    return static_cast<OperandId>(hostId);
}

OperandId PseudoGraph::AddCarrier(OperandId hostId, Carriers& carriers)
{
    return carriers[hostId] = AddOperand(Operand(hostId).Shape(), Operand(hostId).Type(), false).Id();
}

void PseudoGraph::AddHostOperation(IOperation& hostOperation, uint32_t sourceIndex, Carriers& carriers)
{
    PseudoOperation& op = m_Operations.emplace_back(*this, hostOperation, m_Operations.size());
    op.m_SourceIndex = sourceIndex;
    for (int i = 0; i < op.inputCount(); ++i) {
        const auto carrier = carriers.find(op.inputId(i));
        if (carrier == carriers.end())
            continue;
        op.setInputId(i, carrier->second);
        // A graph input answers for its last reader.
        if (IsInput(carrier->second))
            Operation(m_Producers.at(carrier->second)).m_SourceIndex = sourceIndex;
    }
    // Outputs follow inputs, so an operation that reads an operand it also writes gets the earlier
    // carrier. A second writer is marked, and later readers get its carrier.
    for (int i = 0; i < op.outputCount(); ++i) {
        if (carriers.count(op.outputId(i)) != 0)
            op.m_WellFormed = false;
        op.setOutputId(i, AddCarrier(op.outputId(i), carriers));
    }
}

void PseudoGraph::AddGraphOutput(OperandId hostId, const Carriers& carriers)
{
    const auto carrier = carriers.find(hostId);
    if (carrier == carriers.end()) {
        // A constant handed out as it is. It must stay without a producer, or its readers would wait for ever.
        AddOperation(PseudoOpType::Output, {hostId}, {hostId});
        m_Producers.erase(hostId);
        return;
    }
    // Needs the host operations in place: a graph input handed straight out takes the index of its
    // last reader.
    const uint32_t sourceIndex = Operation(m_Producers.at(carrier->second)).sourceIndex();
    AddOperation(PseudoOpType::Output, {carrier->second}, {hostId}).m_SourceIndex = sourceIndex;
}

PseudoOperand& PseudoGraph::AddOperand(const Dims& shape, OperandType type, bool isStatic)
{
    return m_Operands.emplace_back(static_cast<OperandId>(m_Operands.size()), shape, type, isStatic);
}

PseudoOperation& PseudoGraph::AddOperation(PseudoOpType kind, std::vector<OperandId> inputs,
                                           std::vector<OperandId> outputs)
{
    return m_Operations.emplace_back(*this, kind, m_Operations.size(), std::move(inputs), std::move(outputs));
}

void PseudoGraph::ReplaceConsumer(size_t operation, OperandId oldOperand, OperandId newOperand)
{
    m_Consumers[oldOperand].erase(operation);
    AddConsumer(newOperand, operation);
}

PseudoGraph::OpTraversal::OpTraversal(PseudoGraph& graph) : m_Graph(&graph), m_MissingInputs(graph.OperationCount())
{
    // Counts each operand once per consumer, and only if something makes it, so constants are not
    // waited for.
    for (const auto& [operand, consumers] : graph.m_Consumers)
        if (graph.m_Producers.count(operand) != 0)
            for (const size_t consumer : consumers)
                ++m_MissingInputs[consumer];
    // An Input starts at once, even if its host operand is also a graph output and so has an
    // Output as its producer.
    for (size_t i = 0; i < graph.OperationCount(); ++i)
        if (m_MissingInputs[i] == 0 || graph.Operation(i).kind() == PseudoOpType::Input)
            m_Ready.push(i);
}

PseudoOperation* PseudoGraph::OpTraversal::next()
{
    if (m_Ready.empty())
        return nullptr;
    PseudoOperation& op = m_Graph->Operation(m_Ready.front());
    m_Ready.pop();
    // In that case the Output would lead back to an Input already handed out and queue it again.
    // Operations added since the start have no count and are passed over.
    if (op.kind() != PseudoOpType::Output)
        for (const OperandId output : op.m_Outputs)
            for (const size_t consumer : m_Graph->m_Consumers[output])
                if (consumer < m_MissingInputs.size() && --m_MissingInputs[consumer] == 0)
                    m_Ready.push(consumer);
    return &op;
}

} // namespace mvx::velto::gpu
