// A configuration in the form of an ordered list of runtimes. The executor uses NeuralNetworkConfig instead.
#pragma once

#include "DnnRuntime/network/DeviceCapabilities.h"
#include "DnnRuntime/network/NeuralNetworkConfig.h"

#include <algorithm>
#include <vector>

namespace DnnRuntime {

// Process-wide choices held as a word of option bits plus a platform configuration.
class GlobalConfig {
public:
    using Option = uint32_t;

    // Changes only the bits in `option`: with options 5, disabling 4 leaves 1, and enabling 2 then
    // gives 3.
    void Set(Option option, bool enable) { m_Options = enable ? m_Options | option : m_Options & ~option; }
    // With several bits in `option`, one that is set is enough for true.
    bool Get(Option option) const { return (m_Options & option) != 0; }
    void SetPlatformConfig(const vtu::DlSystem::PlatformConfig& config) { m_PlatformConfig = config; }
    vtu::DlSystem::PlatformConfig GetPlatformConfig() const { return m_PlatformConfig; }

private:
    Option m_Options = 0;
    vtu::DlSystem::PlatformConfig m_PlatformConfig;
};

class IOConfig {
public:
    using IOMode = uint32_t;

    void SetIOMode(IOMode mode) { m_Mode = mode; }
    IOMode GetIOMode() const { return m_Mode; }

private:
    IOMode m_Mode = 0;
};

// One entry of the runtime list: a runtime and its own flag bits. Changing the runtime keeps the
// flags.
class RuntimeConfig {
public:
    enum class Runtime : uint32_t { None, Cpu, Gpu, Dsp };
    using RuntimeFlag = uint32_t;

    explicit RuntimeConfig(Runtime runtime = Runtime::None) : m_Runtime(runtime) {}

    void SetRuntime(Runtime runtime) { m_Runtime = runtime; }
    Runtime GetRuntime() const { return m_Runtime; }
    void SetRuntimeFlag(RuntimeFlag flag, bool enable) { m_Flags = enable ? m_Flags | flag : m_Flags & ~flag; }
    bool GetRuntimeFlag(RuntimeFlag flag) const { return (m_Flags & flag) != 0; }
    // The whole flag word, which the comparison below uses, unlike the overload that tests given
    // bits.
    RuntimeFlag GetRuntimeFlag() const { return m_Flags; }

    static bool CheckGPUCapability() { return DnnRuntime::CheckGPUCapability(); }
    static bool CheckDSPCapability() { return DnnRuntime::CheckDSPCapability(); }
    static bool CheckGPUGLCLInteropCapability() { return DnnRuntime::CheckGPUGLCLInteropCapability(); }

    static bool HasRuntime(Runtime runtime)
    {
        // The device check runs only for the runtime asked about. None and Cpu match neither case
        // and give false, so AddRuntimeConfig does not list them.
        return (runtime == Runtime::Gpu && CheckGPUCapability()) || (runtime == Runtime::Dsp && CheckDSPCapability());
    }

private:
    Runtime m_Runtime;
    RuntimeFlag m_Flags = 0;
};

// Flags count as well as the runtime, so Gpu with flags 0 and Gpu with flags 1 are different
// entries and can both be listed.
inline bool operator==(const RuntimeConfig& a, const RuntimeConfig& b)
{
    return a.GetRuntime() == b.GetRuntime() && a.GetRuntimeFlag() == b.GetRuntimeFlag();
}

// The list keeps the order in which entries were added, without equal entries.
class DnnRuntimeConfig {
public:
    // Does nothing for one that is listed already, or whose runtime this machine lacks.
    void AddRuntimeConfig(const RuntimeConfig& config)
    {
        // The duplicate test comes first, so an entry already listed does not reach the device
        // check.
        if (std::count(m_Runtimes.begin(), m_Runtimes.end(), config) == 0 &&
            RuntimeConfig::HasRuntime(config.GetRuntime()))
            m_Runtimes.push_back(config);
    }
    void AddRuntimeConfig(RuntimeConfig::Runtime runtime) { AddRuntimeConfig(RuntimeConfig(runtime)); }

    void RemoveRuntimeConfig(size_t index)
    {
        // An index past the end is ignored. Later entries move down by one, so after removing 0
        // from a list of two, the second is at 0; when removing several, go from the highest index
        // down.
        if (index < m_Runtimes.size())
            m_Runtimes.erase(m_Runtimes.begin() + static_cast<ptrdiff_t>(index));
    }

    // Refers to the live list, so adding or removing an entry can invalidate iterators and element
    // references taken from it.
    const std::vector<RuntimeConfig>& GetRuntimeConfigs() const { return m_Runtimes; }
    GlobalConfig& GetGlobalConfig() { return m_Global; }
    IOConfig& GetIOConfig() { return m_IO; }
    // Ownership is shared with the caller, and an empty pointer drops the earlier information.
    void SetRuntimeSpecificInfo(std::shared_ptr<IRuntimeSpecificInfo> info) { m_Info = std::move(info); }
    std::shared_ptr<IRuntimeSpecificInfo> GetRuntimeSpecificInfo() const { return m_Info; }

private:
    std::vector<RuntimeConfig> m_Runtimes;
    GlobalConfig m_Global;
    IOConfig m_IO;
    std::shared_ptr<IRuntimeSpecificInfo> m_Info;
};

} // namespace DnnRuntime
