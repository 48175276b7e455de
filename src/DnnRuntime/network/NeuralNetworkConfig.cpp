/*
 * Keeps a network's options as bits in one word and lets through only combinations that this
 * platform supports and that don't contradict each other. Set is the way in: it tests the new word
 * as a whole before it replaces the old one.
 */
#include "DnnRuntime/network/NeuralNetworkConfig.h"

#include "DnnRuntime/network/DeviceCapabilities.h"
#include "core/Error.h"

#include <bitset>

namespace DnnRuntime {

using DlSystem::ErrorCode;
using DlSystem::Raise;

std::shared_ptr<INeuralNetworkConfig> INeuralNetworkConfig::CreateNeuralNetworkConfig()
{
    return std::make_shared<NeuralNetworkConfig>();
}

const char* OptionToString(INeuralNetworkConfig::Option option)
{
    switch (option) {
#define TAVRIN_CASE(name, bit)                                                                                         \
    case INeuralNetworkConfig::name: return #name;
        TAVRIN_NETWORK_OPTIONS(TAVRIN_CASE)
#undef TAVRIN_CASE
    }
    // Reached by a value that is no single listed option, such as two options combined.
    return "?";
}

bool NeuralNetworkConfig::CheckGPUGLCLInteropCapability()
{
    // The qualifier is needed: without it the name would find this method again and recurse
    // without end.
    return DnnRuntime::CheckGPUGLCLInteropCapability();
}

bool NeuralNetworkConfig::HasCapability(Option option) const
{
    // Options that need neither processor, such as CPU, pass both halves untested. Half-float math
    // counts as needing the GPU.
    return (!(option & DSP) || CheckDSPCapability()) &&
           (!(option & (GPU | HALF_FLOAT_GPU_MATH)) || CheckGPUCapability());
}

void NeuralNetworkConfig::Set(Option option, bool enable)
{
    if (enable && !HasCapability(option))
        Raise(ErrorCode::ConfigInvalidParam, "Attempted to set a neural network configuration option ",
              OptionToString(option), " that is not supported on this platform.");
    // A refused change leaves m_Options untouched. The whole word is checked, so to move from GPU
    // to CPU, GPU has to be cleared before CPU is set; the other way round, two processors would
    // be selected at once.
    const uint32_t proposed = enable ? m_Options | option : m_Options & ~option;
    CheckOption(proposed);
    m_Options = proposed;
}

void NeuralNetworkConfig::CheckOption(const uint32_t& options) const
{
    // Only two or more bits of a group conflict, so choosing none is accepted.
    const auto several = [&](uint32_t group) { return std::bitset<32>(options & group).count() > 1; };

    if ((options & GPU) && !CheckGPUCapability())
        Raise(ErrorCode::ConfigInvalidParam, "GPU is not available or supported.");
    if ((options & DSP) && !CheckDSPCapability())
        Raise(ErrorCode::ConfigInvalidParam, "DSP is not available or supported.");
    if (several(CPU | GPU | DSP))
        Raise(ErrorCode::ConfigInvalidParam, "More than one processor selected");
    if (several(HIGH_PERFORMANCE_PROFILE | POWER_SAVER_PROFILE | SYSTEM_SETTINGS_PROFILE |
                SUSTAINED_HIGH_PERFORMANCE_PROFILE))
        Raise(ErrorCode::ConfigInvalidParam, "More than one performance profile selected");
    if (several(BASIC_PROFILING_LEVEL | DETAILED_PROFILING_LEVEL))
        Raise(ErrorCode::ConfigInvalidParam, "More than one profiling level selected");
}

std::string NeuralNetworkConfig::ToString() const
{
    constexpr auto kUnnamed = static_cast<Option>(0x40);
    std::string text;
    // The names come out in this order, whatever order they were set in, as in "GPU | DEBUG_MODE".
    // Profiles and profiling levels are left out, and the text is empty if none of these options
    // is set.
    for (const Option option : {CPU, GPU, DSP, HALF_FLOAT_GPU_MATH, kUnnamed, CPU_RNN, DEBUG_MODE}) {
        if (Get(option))
            text.append(text.empty() ? "" : " | ").append(OptionToString(option));
    }
    return text;
}

} // namespace DnnRuntime
