/*
 * Holds the operand and operation lists that the plug-in reads through the IGraph interface, and
 * frames each execution. An operand's id is its position in the list, and nothing is ever removed,
 * so an id keeps its meaning while the graph grows. BeginExecution and EndExecution pass the call
 * on to each operand, and the second turns a damaged guard into a HostError.
 */
#include "host/Graph.h"

#include "host/HostError.h"

namespace VeltoHost {

Operation::Operation(OperationType type, OperandIds inputs, OperandIds outputs)
    : m_Type(type), m_Inputs(std::move(inputs)), m_Outputs(std::move(outputs))
{}

OperandId Graph::Tensor(Shape shape, OperandType type)
{
    m_Operands.emplace_back(type, std::move(shape));
    return m_Operands.size() - 1;
}

OperandId Graph::Constant(Shape shape, const Values& values, OperandType type)
{
    const OperandId id = Tensor(std::move(shape), type);
    At(id).SetValues(values);
    return id;
}

OperandId Graph::Input(Shape shape, const Values& values, OperandType type)
{
    // An empty list means no data at all, so even an input with zero elements gets no memory here.
    const OperandId id = values.empty() ? Tensor(std::move(shape), type) : Constant(std::move(shape), values, type);
    MarkInput(id);
    return id;
}

OperandId Graph::Output(Shape shape, OperandType type)
{
    const OperandId id = Tensor(std::move(shape), type);
    MarkOutput(id);
    return id;
}

OperandId Graph::Ints(const Values& values)
{
    return Constant({static_cast<uint32_t>(values.size())}, values, OperandType::TENSOR_INT32);
}

void Graph::Add(OperationType type, OperandIds inputs, OperandIds outputs)
{
    m_Operations.emplace_back(type, std::move(inputs), std::move(outputs));
}

void Graph::MarkInput(OperandId id)
{
    m_Inputs.push_back(id);
    // An unknown id is still listed for the plug-in to see, but At would throw for it.
    if (id < m_Operands.size())
        At(id).m_IsInput = true;
}

void Graph::MarkOutput(OperandId id)
{
    m_Outputs.push_back(id);
    if (id < m_Operands.size())
        At(id).m_IsOutput = true;
}

void Graph::BeginExecution()
{
    for (Operand& operand : m_Operands)
        operand.BeginExecution();
}

void Graph::EndExecution()
{
    // The loop goes on past a damaged operand, so that none is left in the executing state; the
    // first damaged id is reported.
    std::optional<OperandId> damaged;
    for (OperandId id = 0; id < m_Operands.size(); ++id)
        if (!At(id).EndExecution() && !damaged)
            damaged = id;
    if (damaged)
        Fail("the accelerator wrote outside the memory of operand ", *damaged);
}

} // namespace VeltoHost
