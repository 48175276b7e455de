/*
 * Turns stored bytes into enumeration values by comparing them with the outermost accepted
 * enumerators; a byte out of range raises for padding types and activation functions and falls
 * back for padding strategies.
 */
#include "serialization/Codes.h"

#include "core/Error.h"

namespace DlSystem {

PaddingType GetPaddingType(uint8_t code)
{
    if (code > ToCode(PaddingType::Constant))
        Raise(ErrorCode::RkvLayerParamInvalid, "Unknown padding type", ToCode(code));
    return static_cast<PaddingType>(code);
}

ActivationFunction::ActFunc GetActFunc(uint8_t code)
{
    if (code > ToCode(ActivationFunction::ActFunc::Reserved))
        Raise(ErrorCode::RkvLayerParamInvalid, "Neuron type code : ", ToCode(code));
    return static_cast<ActivationFunction::ActFunc>(code);
}

PaddingSizeStrategy GetPaddingSizeStrategy(uint8_t code)
{
    const auto strategy = static_cast<PaddingSizeStrategy>(code);
    // Both ends are tested, so a code below Explicit falls back too.
    const bool known = strategy >= PaddingSizeStrategy::Explicit && strategy <= PaddingSizeStrategy::Asymmetric;
    return known ? strategy : PaddingSizeStrategy::Explicit;
}

} // namespace DlSystem
