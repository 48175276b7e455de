// Loads the plug-in library and holds one accelerator of it.
#pragma once

#include "host/Run.h"

#include <filesystem>

namespace VeltoHost {

class Plugin {
public:
    // Throws HostError if the library or its entry function is missing.
    Plugin(const std::filesystem::path& library, bool debug);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    mvx::velto::IAccelerator& Accelerator() const { return *m_Accelerator; }

private:
    AcceleratorContext m_Context;
    mvx::velto::IAccelerator* m_Accelerator;
};

} // namespace VeltoHost
