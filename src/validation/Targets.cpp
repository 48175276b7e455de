/*
 * Turns targets into display names and lists the pairs of runtime and chip to try when no chip is
 * given. The GPU alone has pairs, so the overload without arguments asks for its list.
 */
#include "validation/Targets.h"

#include <iterator>

namespace DnnValidation {

const char* toString(RuntimeTarget target)
{
    switch (target) {
    case RuntimeTarget::Cpu8Bit: return "CPU 8 bit";
    case RuntimeTarget::Gpu: return "GPU";
    default: return "Unknown";
    }
}

const char* toString(ProcessorTarget processor)
{
    constexpr const char* kNames[] = {"Unknown", "SOC1", "SOC2", "SOC3", "SOC4", "SOC5", "SOC6"};
    const auto index = static_cast<size_t>(processor);
    // The names follow the enumerators' order, and a value past the table falls back to entry 0,
    // "Unknown".
    return kNames[index < std::size(kNames) ? index : 0];
}

std::vector<TargetPair> getTargetPairs(RuntimeTarget target)
{
    if (target != RuntimeTarget::Gpu)
        return {};
    return {{target, ProcessorTarget::SOC3},
            {target, ProcessorTarget::SOC4},
            {target, ProcessorTarget::SOC5},
            {target, ProcessorTarget::SOC2},
            {target, ProcessorTarget::SOC5}};
}

std::vector<TargetPair> getTargetPairs()
{
    return getTargetPairs(RuntimeTarget::Gpu);
}

} // namespace DnnValidation
