// The activation functions, from their definitions.
#pragma once

#include "core/network/ActivationFunction.h"
#include "support/Tensor.h"

namespace reference {

test::Tensor Activate(const test::Tensor& input, const DlSystem::ActivationFunction& activation);

} // namespace reference
