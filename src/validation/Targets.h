// What a network is validated for: a runtime, and the chip that it runs on.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace DnnValidation {

// Only Gpu has constraints. Default and Reserved occur only as what a layer's affinity asks for.
enum class RuntimeTarget : uint8_t { None, Default, Cpu8Bit, Gpu, Reserved };

enum class ProcessorTarget : uint8_t { None, SOC1, SOC2, SOC3, SOC4, SOC5, SOC6 };

using TargetPair = std::pair<RuntimeTarget, ProcessorTarget>;

const char* toString(RuntimeTarget target);
const char* toString(ProcessorTarget processor);

// The pairs to validate for when the chip is not known: those of one runtime, and those of all.
std::vector<TargetPair> getTargetPairs(RuntimeTarget target);
std::vector<TargetPair> getTargetPairs();

} // namespace DnnValidation
