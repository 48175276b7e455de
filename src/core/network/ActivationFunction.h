// An activation, as a layer of its own or applied by a kernel to its result.
#pragma once

#include <cstdint>

namespace DlSystem {

struct ActivationFunction {
    // No translation produces Reserved. Kernels take it as a * (exp(x) - 1) below zero and x above.
    enum class ActFunc : uint32_t { None, Relu, Tanh, Logistic, Clamp, Reserved };

    // With the default parameters of the function.
    ActivationFunction(ActFunc type = ActFunc::None) : type(type), b(type == ActFunc::Logistic ? 0.0F : 1.0F) {}

    ActivationFunction(ActFunc type, float a, float b, float minClamp, float maxClamp)
        : type(type), a(a), b(b), min_clamp(minClamp), max_clamp(maxClamp)
    {}

    ActFunc type;
    float a = 1.0F;
    float b;
    float min_clamp = 0.0F;
    float max_clamp = 0.0F;
};

} // namespace DlSystem
