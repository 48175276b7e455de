/*
 * Answers where an operand's bytes lie and whether it can be used, from its own data, its host
 * operand and its shape. Data written by setData wins over the host's memory, and it alone makes
 * an operand static. Omitted builds on Static and Data, Representable on HasUsableShape.
 */
#include "accelerator/PseudoOperand.h"

#include <algorithm>

namespace mvx::velto::gpu {

PseudoOperand::PseudoOperand(OperandId id, IOperand* hostOperand, bool isStatic)
    : PseudoOperand(id, get_shape(hostOperand), hostOperand->getType(), isStatic)
{
    m_HostOperand = hostOperand;
}

PseudoOperand::PseudoOperand(OperandId id, Dims shape, OperandType type, bool isStatic)
    : m_Shape(std::move(shape)), m_Id(id), m_Type(type), m_Static(isStatic)
{}

const uint8_t* PseudoOperand::Data() const
{
    if (!m_Data.empty())
        return m_Data.data();
    return m_HostOperand ? static_cast<const uint8_t*>(m_HostOperand->getMemory().address) : nullptr;
}

IQuantizedOperand* PseudoOperand::QuantizedOperand() const
{
    if (!m_HostOperand)
        return nullptr;
    const Result<IQuantizedOperand*> result = m_HostOperand->getQuantizedOperand();
    return result.status == kSuccess ? result.value : nullptr;
}

bool PseudoOperand::Omitted() const
{
    return Static() && (!Data() || DlSystem::HasZero(m_Shape));
}

bool PseudoOperand::HasUsableShape() const
{
    // The product is checked at each step: {65536, 32768} gives 2^31, which overflows and is
    // refused. A zero dimension ends in count 0 and fails below.
    int32_t count = 1;
    for (const size_t dimension : m_Shape)
        if (__builtin_mul_overflow(count, dimension, &count))
            return false;
    return !m_Shape.empty() && count > 0;
}

bool PseudoOperand::Representable() const
{
    return operand_type_to_precision(m_Type) != DlSystem::Precision::Unset && HasUsableShape();
}

void PseudoOperand::setData(bool value)
{
    m_Data.assign(1, value ? 1 : 0);
}

void PseudoOperand::setData(int32_t value)
{
    setData(std::vector<int32_t>{value});
}

void PseudoOperand::setData(const std::vector<int32_t>& values)
{
    const auto* bytes = reinterpret_cast<const uint8_t*>(values.data());
    m_Data.assign(bytes, bytes + values.size() * sizeof(int32_t));
}

bool check_tensor_null(const PseudoOperand& operand)
{
    // An empty shape passes too, since all_of holds for an empty range.
    return std::all_of(operand.Shape().begin(), operand.Shape().end(), [](size_t size) { return size == 0; });
}

} // namespace mvx::velto::gpu
