// The checks of the stored codes that several layer types share.
#pragma once

#include "core/network/ActivationFunction.h"
#include "core/network/LayerCodes.h"

namespace DlSystem {

// Both raise for an unknown code.
PaddingType GetPaddingType(uint8_t code);
ActivationFunction::ActFunc GetActFunc(uint8_t code);

// An unknown code means explicit padding.
PaddingSizeStrategy GetPaddingSizeStrategy(uint8_t code);

} // namespace DlSystem
