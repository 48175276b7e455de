// What the files of builders share.
#pragma once

#include "Infrastructure/Logging/Log.h"
#include "accelerator/Refusal.h"
#include "accelerator/translation/GraphTranslation.h"
#include "core/network/Layers.h"

namespace mvx::velto::gpu {

namespace Layers = DlSystem::LayerDescriptor;
using DlSystem::DimSize;
using DlSystem::DimString;
using ErrorCode = PaddingParams::ErrorCode;

// Few layers have integer kernels. Inputs of other types than these and the floats are refused before a builder.
inline void RejectIntegerInput(const PseudoOperation& op, const char* builder = __builtin_FUNCTION())
{
    Require(op.inputType(0) != OperandType::TENSOR_INT32, "!(op.inputType(0) == OperandType::TENSOR_INT32)", builder);
}

// The shape that a window, with the geometry of a ConvParms or a PoolingParms, makes of NHWC input 0.
template <typename Parms>
Dims WindowOutputShape(const PseudoOperation& op, const Parms& parms, size_t depth)
{
    const Dims& input = op.inputShape(0, 4);
    return {input[0], static_cast<size_t>(parms.CalcOutputHeight(static_cast<int>(input[1]))),
            static_cast<size_t>(parms.CalcOutputWidth(static_cast<int>(input[2]))), depth};
}

} // namespace mvx::velto::gpu
