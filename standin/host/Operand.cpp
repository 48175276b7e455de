/*
 * Keeps an operand's values in guarded memory and decides what the plug-in may see of it at each
 * moment. A constant is visible at any time, an input only during an execution, and an output gets
 * fresh memory whenever an execution begins. Graph must therefore call BeginExecution and
 * EndExecution in pairs around each run, while OutputValues can still read the result afterwards.
 */
#include "host/Operand.h"

#include "host/Elements.h"
#include "host/HostError.h"

namespace VeltoHost {

Operand::Operand(OperandType type, Shape shape) : m_Type(type), m_Shape(std::move(shape)) {}

size_t Operand::ByteSize() const
{
    // Starting from the element size gives a scalar, which has no dimensions, exactly one element.
    // Four-byte elements of shape {2, 3} take 4 * 2 * 3 = 24 bytes, and a zero dimension makes the
    // size 0.
    size_t size = FormatOf(m_Type).size;
    for (uint32_t dimension : m_Shape)
        if (__builtin_mul_overflow(size, dimension, &size))
            Fail("the dimensions are too large");
    return size;
}

void Operand::SetQuantization(float scale, int32_t zeroPoint)
{
    m_Scale = scale;
    m_ZeroPoint = zeroPoint;
}

void Operand::SetValues(const Values& values)
{
    const ElementFormat& format = FormatOf(m_Type);
    const size_t count = ByteSize() / format.size;
    if (values.size() != count)
        Fail(values.size(), " values for ", count, " elements");
    uint8_t* data = AllocateData();
    for (size_t i = 0; i < count; ++i)
        if (!format.store(values[i], data + i * format.size))
            Fail("value ", i, " (", values[i], ") does not fit the operand's type");
}

uint8_t* Operand::AllocateData()
{
    // Any earlier memory is freed, so pointers into it are dead after this call.
    return m_Data.emplace(ByteSize()).Data();
}

Values Operand::OutputValues() const
{
    // An operand that is both input and output has no separate result, so its values are read from
    // the input's memory.
    const auto& memory = m_Result ? m_Result : m_Data;
    if (!memory)
        return {};
    const ElementFormat& format = FormatOf(m_Type);
    Values values(memory->Size() / format.size);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = format.load(memory->Data() + i * format.size);
    return values;
}

mvx::velto::Memory Operand::getMemory()
{
    // The result outlives the execution for OutputValues, but is hidden from the plug-in until the
    // next one begins.
    if (m_Executing && m_Result)
        return {0, m_Result->Data()};
    const bool visible = m_Data && (m_Executing || !m_IsInput);
    return {0, visible ? m_Data->Data() : nullptr};
}

mvx::velto::Result<mvx::velto::IQuantizedOperand*> Operand::getQuantizedOperand()
{
    if (!FormatOf(m_Type).quantized)
        return {mvx::velto::kFailure, nullptr};
    return {mvx::velto::kSuccess, this};
}

void Operand::BeginExecution()
{
    if (m_IsOutput && !m_IsInput) {
        // Allocated while the last one still lives, so that an output moves from one execution to the next.
        m_Result = GuardedMemory(ByteSize());
        m_Result->Poison();
    }
    m_Executing = true;
}

bool Operand::EndExecution()
{
    m_Executing = false;
    // Data is checked along with the result, so a stray write around a constant or an input is
    // noticed too.
    return (!m_Data || m_Data->GuardsIntact()) && (!m_Result || m_Result->GuardsIntact());
}

} // namespace VeltoHost
