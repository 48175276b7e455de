/*
 * Applies the chosen activation to each element in double precision, and returns the input
 * unchanged for a type that the switch does not list.
 */
#include "support/reference/Activation.h"

#include <algorithm>
#include <cmath>

namespace reference {

test::Tensor Activate(const test::Tensor& input, const DlSystem::ActivationFunction& activation)
{
    using ActFunc = DlSystem::ActivationFunction::ActFunc;
    return test::Map(input, [&](double x) {
        switch (activation.type) {
        case ActFunc::Relu: return std::max(x, 0.0);
        case ActFunc::Tanh: return std::tanh(x);
        case ActFunc::Logistic: return 1 / (1 + std::exp(-x));
        case ActFunc::Clamp: return std::clamp<double>(x, activation.min_clamp, activation.max_clamp);
        // expm1 keeps its digits for x near 0, where exp(x) - 1 would lose them.
        case ActFunc::Reserved: return x < 0 ? activation.a * std::expm1(x) : x;
        default: return x;
        }
    });
}

} // namespace reference
