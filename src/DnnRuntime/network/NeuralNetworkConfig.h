// The options with which one network is built: processor, precision, performance profile and priority.
#pragma once

#include "core/PlatformConfig.h"

#include <cstdint>
#include <memory>
#include <string>

// Each option is listed once with its bit, and a user passes in a macro that decides what an entry
// becomes. The bits are distinct powers of two, so options can be combined in one 32-bit word and
// told apart again. A new entry needs a bit that is still free, such as 0x8 or 0x40; sharing one
// would make Get answer alike for two options.
#define TAVRIN_NETWORK_OPTIONS(X)                                                                                      \
    X(CPU, 0x1)                                                                                                        \
    X(GPU, 0x2)                                                                                                        \
    X(DSP, 0x4)                                                                                                        \
    X(HALF_FLOAT_GPU_MATH, 0x10)                                                                                       \
    X(HALF_FLOAT_GPU_STORAGE, 0x20)                                                                                    \
    X(CPU_RNN, 0x80)                                                                                                   \
    X(CPU_FALLBACK, 0x100)                                                                                             \
    X(HIGH_PERFORMANCE_PROFILE, 0x1000)                                                                                \
    X(POWER_SAVER_PROFILE, 0x2000)                                                                                     \
    X(SYSTEM_SETTINGS_PROFILE, 0x4000)                                                                                 \
    X(EXECUTION_PRIORITY_LOW, 0x8000)                                                                                  \
    X(DEBUG_MODE, 0x10000)                                                                                             \
    X(SUSTAINED_HIGH_PERFORMANCE_PROFILE, 0x20000)                                                                     \
    X(EXECUTION_PRIORITY_HIGH, 0x80000)                                                                                \
    X(BURST_PROFILE, 0x100000)                                                                                         \
    X(BASIC_PROFILING_LEVEL, 0x200000)                                                                                 \
    X(DETAILED_PROFILING_LEVEL, 0x400000)

namespace DnnRuntime {

// Carried by a configuration for a runtime that wants it; the GPU runtime does not.
class IRuntimeSpecificInfo {
public:
    // Makes the type polymorphic, so that a runtime handed the base pointer can use dynamic_cast
    // to reach its own kind of information.
    virtual ~IRuntimeSpecificInfo() = default;
};

// The GPU network reads its options while it is being constructed and keeps no pointer to this
// object, so a later Set does not alter a network that already exists.
class INeuralNetworkConfig {
public:
    // Bits of one word.
    enum Option : uint32_t {
// Turns X(DSP, 0x4) into `DSP = (0x4),`. The macro is undefined right after the list, since a
// header would otherwise leak its name into the files that include it.
#define TAVRIN_ENUMERATOR(name, bit) name = (bit),
        TAVRIN_NETWORK_OPTIONS(TAVRIN_ENUMERATOR)
#undef TAVRIN_ENUMERATOR
    };

    static std::shared_ptr<INeuralNetworkConfig> CreateNeuralNetworkConfig();

    virtual void SetPlatformConfig(const vtu::DlSystem::PlatformConfig& config) = 0;
    virtual vtu::DlSystem::PlatformConfig GetPlatformConfig() const = 0;
    virtual bool CheckGPUGLCLInteropCapability() = 0;
    virtual void SetRuntimeSpecificInfo(std::shared_ptr<IRuntimeSpecificInfo> info) = 0;
    virtual std::shared_ptr<IRuntimeSpecificInfo> GetRuntimeSpecificInfo() const = 0;

    // Raises, and changes nothing, if the machine lacks the device or the options would contradict each other.
    virtual void Set(Option option, bool enable) = 0;

    // Whether any bit of `option` is set.
    virtual bool Get(Option option) const = 0;

    virtual bool HasCapability(Option option) const = 0;
    virtual std::string ToString() const = 0;

    virtual ~INeuralNetworkConfig() = default;
};

// "?" for a value that has no name.
const char* OptionToString(INeuralNetworkConfig::Option option);

class NeuralNetworkConfig : public INeuralNetworkConfig {
public:
    void SetPlatformConfig(const vtu::DlSystem::PlatformConfig& config) override { m_PlatformConfig = config; }
    // Returns a copy: changing the result has no effect here until it is passed back through
    // SetPlatformConfig.
    vtu::DlSystem::PlatformConfig GetPlatformConfig() const override { return m_PlatformConfig; }
    bool CheckGPUGLCLInteropCapability() override;
    // Shares ownership with the caller and lets go of the object held before; a null pointer
    // leaves the configuration with none.
    void SetRuntimeSpecificInfo(std::shared_ptr<IRuntimeSpecificInfo> info) override { m_Info = std::move(info); }
    std::shared_ptr<IRuntimeSpecificInfo> GetRuntimeSpecificInfo() const override { return m_Info; }
    void Set(Option option, bool enable) override;
    // With CPU and HALF_FLOAT_GPU_MATH enabled the word is 0x11: asking for HALF_FLOAT_GPU_MATH
    // gives 0x11 & 0x10 = 0x10, hence true, while GPU gives 0x11 & 0x2 = 0, hence false.
    bool Get(Option option) const override { return (m_Options & option) != 0; }
    bool HasCapability(Option option) const override;
    std::string ToString() const override;

    // Raises unless the word is a possible combination.
    virtual void CheckOption(const uint32_t& options) const;

private:
    // One bit for each enabled option. It starts with none, which the GPU network takes as float
    // arithmetic and storage, default performance and normal priority.
    uint32_t m_Options = 0;
    vtu::DlSystem::PlatformConfig m_PlatformConfig;
    std::shared_ptr<IRuntimeSpecificInfo> m_Info;
};

} // namespace DnnRuntime
