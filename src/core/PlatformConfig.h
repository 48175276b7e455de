// Says whether a network is to share its GPU with a GL context of the caller's.
#pragma once

#include <cstdint>
#include <string>

namespace vtu::DlSystem {

struct UserGpuConfig {
    void* glContext = nullptr;
    void* glDisplay = nullptr;
};

class PlatformConfig {
public:
    enum class PlatformType : uint32_t { Unspecified = 0, UserGpu = 2 };

    PlatformConfig() = default;
    explicit PlatformConfig(const UserGpuConfig& config) : m_Type(PlatformType::UserGpu), m_UserGpuConfig(config) {}

    PlatformType getPlatformType() const { return m_Type; }

    // False, with `config` untouched, when the caller supplied none.
    bool getUserGpuConfig(UserGpuConfig& config) const
    {
        if (m_Type != PlatformType::UserGpu)
            return false;
        config = m_UserGpuConfig;
        return true;
    }

private:
    PlatformType m_Type = PlatformType::Unspecified;
    UserGpuConfig m_UserGpuConfig;
    std::string m_Options;
};

} // namespace vtu::DlSystem
