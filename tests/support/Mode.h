// The precisions in which a test runs, and what each is held to.
#pragma once

#include <ostream>

namespace test {

enum class Mode {
    Float,
    Half,        // float inputs and outputs; half storage and arithmetic, as for a relaxed graph
    Hybrid,      // the same with float arithmetic
    HalfTensors, // a float network whose inputs and outputs are half
};

constexpr Mode kFloatAndHalf[] = {Mode::Float, Mode::Half};
constexpr Mode kAllModes[] = {Mode::Float, Mode::Half, Mode::Hybrid, Mode::HalfTensors};

constexpr double Tolerance(Mode mode)
{
    return mode == Mode::Float ? 1e-4 : 1e-2;
}

inline std::ostream& operator<<(std::ostream& stream, Mode mode)
{
    constexpr const char* kNames[] = {"float", "half", "hybrid", "half tensors"};
    return stream << kNames[static_cast<int>(mode)];
}

} // namespace test
