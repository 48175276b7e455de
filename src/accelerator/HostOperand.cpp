/*
 * Reads rank, dimensions and type from a host operand and derives element size, total bytes and
 * strides from them. Each call asks the operand anew, and nothing is kept between calls.
 */
#include "accelerator/HostOperand.h"

#include "Infrastructure/Logging/Log.h"

#include <algorithm>

namespace mvx::velto::gpu {

using DlSystem::Precision;

Dims get_shape(IOperand* operand)
{
    Dims shape(operand->getRank());
    for (size_t i = 0; i < shape.size(); ++i)
        shape[i] = operand->getDimension(static_cast<uint32_t>(i));
    return shape;
}

Precision operand_type_to_precision(OperandType type)
{
    switch (type) {
    case OperandType::TENSOR_FLOAT32: return Precision::Float32;
    case OperandType::TENSOR_FP16: return Precision::Float16;
    case OperandType::TENSOR_INT32: return Precision::Int32;
    default: return Precision::Unset;
    }
}

Precision operand_precision(IOperand* operand)
{
    return operand_type_to_precision(operand->getType());
}

size_t operand_sizeof(IOperand* operand)
{
    // A quantised tensor maps to no precision but does have an element size, so it is answered
    // before the lookup.
    if (operand->getType() == OperandType::TENSOR_QUANT8_ASYMM)
        return sizeof(uint8_t);
    return DlSystem::elementSize(operand_precision(operand));
}

size_t operand_size_bytes(IOperand* operand)
{
    // Rank 0 counts as one element, and a dimension of 0 gives 0 bytes.
    size_t size = operand_sizeof(operand);
    for (const size_t dimension : get_shape(operand))
        size *= dimension;
    return size;
}

vtu::DlSystem::TensorShape operand_strides(IOperand* operand)
{
    const Dims shape = get_shape(operand);
    Dims strides(shape.size());
    size_t stride = operand_sizeof(operand);
    // Runs from the last dimension, whose stride is one element, to the first: a float {1, 224,
    // 224, 3} gives {602112, 2688, 12, 4}.
    for (size_t i = shape.size(); i-- > 0;) {
        strides[i] = stride;
        stride *= shape[i];
    }
    return strides;
}

void log_tensor_strides(const std::string& name, const vtu::DlSystem::TensorShape& strides)
{
    constexpr size_t kShown = 4;
    const size_t* first = strides.getDimensions();
    DEBUG_LOG(VELTO_GPU, DEBUG1, "%s %s", name.c_str(),
              DlSystem::DimString(Dims(first, first + std::min(strides.rank(), kShown))).c_str());
}

} // namespace mvx::velto::gpu
