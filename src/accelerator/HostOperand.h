// A host operand's shape and type in the runtime's terms.
#pragma once

#include "core/Dims.h"
#include "core/Precision.h"
#include "core/TensorShape.h"
#include "velto/Interfaces.h"

namespace mvx::velto::gpu {

using DlSystem::Dims;

Dims get_shape(IOperand* operand);
inline Dims operand_extent(IOperand* operand)
{
    return get_shape(operand);
}

// Unset for every type but the float, half and 32-bit integer tensors.
DlSystem::Precision operand_type_to_precision(OperandType type);
DlSystem::Precision operand_precision(IOperand* operand);

// In bytes. The element size is 0 for a type that the runtime cannot hold.
size_t operand_sizeof(IOperand* operand);
size_t operand_size_bytes(IOperand* operand);
vtu::DlSystem::TensorShape operand_strides(IOperand* operand);

void log_tensor_strides(const std::string& name, const vtu::DlSystem::TensorShape& strides);

} // namespace mvx::velto::gpu
