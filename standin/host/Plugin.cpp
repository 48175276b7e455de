#include "host/Plugin.h"

#include "host/HostError.h"

#include <dlfcn.h>

namespace VeltoHost {

Plugin::Plugin(const std::filesystem::path& library, bool debug) : m_Context(debug)
{
    // Never closed: as in the host service, a plug-in stays for the life of the process.
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    void* entry = handle ? dlsym(handle, "CreateAccelerator_tavrin") : nullptr;
    if (!entry)
        Fail("cannot load the plug-in: ", dlerror());
    m_Accelerator = reinterpret_cast<mvx::velto::CreateAcceleratorFunction>(entry)(&m_Context);
    if (!m_Accelerator)
        Fail("the plug-in gave no accelerator");
}

Plugin::~Plugin()
{
    m_Accelerator->release();
}

} // namespace VeltoHost
