// The working copy of a host graph that one translation walks.
//
// Host operands keep their ids and are all static. Every graph input and operation output gets a further operand that
// is not, and its readers are pointed at that one; so "static" tells a constant from a tensor that the network
// computes.
#pragma once

#include "accelerator/PseudoOperation.h"

#include <deque>
#include <map>
#include <memory>
#include <queue>
#include <set>
#include <unordered_map>

namespace mvx::velto::gpu {

class PseudoGraph {
public:
    // Breadth first, each operation as soon as its inputs are made. One that reads the result of a later host operation
    // (as every cycle does) is never returned, nor is anything that depends on it, nor one added meanwhile.
    class OpTraversal {
    public:
        explicit OpTraversal(PseudoGraph& graph);
        // Null at the end.
        PseudoOperation* next();

    private:
        PseudoGraph* m_Graph;
        std::vector<size_t> m_MissingInputs; // by operation index
        std::queue<size_t> m_Ready;
    };

    // The copies of one tensor in different data orders.
    class PermutationGroup {
    public:
        static constexpr OperandId kNoOperand = UINT32_MAX;

        PermutationGroup(OperandId id, DataOrder order) { addPermutation(id, order); }
        bool hasPermutation(DataOrder order) const { return m_Members.count(order) != 0; }
        OperandId getPermutation(DataOrder order) const
        {
            return hasPermutation(order) ? m_Members.at(order) : kNoOperand;
        }
        void addPermutation(OperandId id, DataOrder order) { m_Members[order] = id; }

    private:
        std::map<DataOrder, OperandId> m_Members;
    };

    // Throws a Refusal if a graph input or output does not exist.
    explicit PseudoGraph(IGraph& graph);
    PseudoGraph(const PseudoGraph&) = delete;
    PseudoGraph& operator=(const PseudoGraph&) = delete;

    // References stay valid as the graph grows.
    PseudoOperand& Operand(OperandId id) { return m_Operands.at(id); }
    PseudoOperation& Operation(size_t index) { return m_Operations.at(index); }
    size_t OperationCount() const { return m_Operations.size(); }
    bool IsHostOperand(uint64_t id) const { return id < m_HostOperandCount; }
    // Whether the operand carries a graph input.
    bool IsInput(OperandId id) const { return m_Inputs.count(id) != 0; }

    PseudoOperand& AddOperand(const Dims& shape, OperandType type, bool isStatic);
    PseudoOperation& AddOperation(PseudoOpType kind, std::vector<OperandId> inputs, std::vector<OperandId> outputs);
    void AddConsumer(OperandId operand, size_t operation) { m_Consumers[operand].insert(operation); }
    void SetProducer(OperandId operand, size_t operation) { m_Producers[operand] = operation; }
    void ReplaceConsumer(size_t operation, OperandId oldOperand, OperandId newOperand);

    OpTraversal Traversal() { return OpTraversal(*this); }

    // The operand that holds the tensor in the given order (Unspecified: its original one), transposed on first demand.
    PseudoOperand& PermutedOperand(OperandId id, DataOrder order);
    bool HasPermutedOperand(OperandId id, DataOrder order) const;
    // Also takes the operand out of its permutation group.
    void SetDataOrder(OperandId id, DataOrder original, DataOrder current);

private:
    // From a host operand to the operand that carries its value.
    using Carriers = std::unordered_map<OperandId, OperandId>;

    OperandId CheckedId(uint64_t hostId) const;
    OperandId AddCarrier(OperandId hostId, Carriers& carriers);
    void AddHostOperation(IOperation& hostOperation, uint32_t sourceIndex, Carriers& carriers);
    void AddGraphOutput(OperandId hostId, const Carriers& carriers);

    std::deque<PseudoOperation> m_Operations;
    std::deque<PseudoOperand> m_Operands;
    uint64_t m_HostOperandCount;
    std::set<OperandId> m_Inputs;
    std::unordered_map<OperandId, std::set<size_t>> m_Consumers;
    std::unordered_map<OperandId, size_t> m_Producers;
    std::unordered_map<OperandId, std::shared_ptr<PermutationGroup>> m_PermutationGroups;
};

} // namespace mvx::velto::gpu
