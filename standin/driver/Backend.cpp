/*
 * Loads PoCL on first use and keeps its CPU device, a context and a copy of its dispatch table for
 * the rest of the process. Start picks the profile, opens the library, finds the platform through
 * the installable-driver entry point and makes later calls through the copied table. A failure is
 * printed to stderr and yields a Backend without a context, which is what HaveBackend tests.
 */
#include "Backend.h"

#include "standin/DriverControl.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace standin::driver {
namespace {

constexpr const char* kPoclLibrary = "libpocl.so.2";

Backend Unusable(const std::string& reason)
{
    std::fprintf(stderr, "OpenCL stand-in: %s\n", reason.c_str());
    return {};
}

Backend Start()
{
    const Profile* profile = ChooseProfile();
    if (!profile)
        return Unusable(std::string("no such profile: ") + std::getenv(kProfileVariable));

    // Otherwise PoCL compiles a kernel again for each local size, even one that was loaded as a binary.
    setenv("POCL_WORK_GROUP_SPECIALIZATION", "0", 1);
    // RTLD_LOCAL keeps PoCL's own OpenCL names out of global symbol lookup. The handle stays open
    // because the copied table points into the library.
    void* library = dlopen(kPoclLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return Unusable(dlerror());
    const auto lookUp =
        reinterpret_cast<cl_api_clGetExtensionFunctionAddress>(dlsym(library, "clGetExtensionFunctionAddress"));
    const auto getPlatforms =
        reinterpret_cast<clIcdGetPlatformIDsKHR_fn>(lookUp ? lookUp("clIcdGetPlatformIDsKHR") : nullptr);
    cl_platform_id platform = nullptr;
    if (!getPlatforms || getPlatforms(1, &platform, nullptr) != CL_SUCCESS)
        return Unusable("PoCL has no platform");

    // Every object of an installable driver starts with the address of its dispatch table.
    Backend backend{**reinterpret_cast<const cl_icd_dispatch* const*>(platform), profile, platform, nullptr, nullptr};
    if (backend.clGetDeviceIDs(platform, CL_DEVICE_TYPE_CPU, 1, &backend.device, nullptr) != CL_SUCCESS)
        return Unusable("PoCL has no CPU device");
    backend.context = backend.clCreateContext(nullptr, 1, &backend.device, nullptr, nullptr, nullptr);
    return backend.context ? backend : Unusable("PoCL could not create a context");
}

} // namespace

bool HaveBackend()
{
    return Pocl().context != nullptr;
}

const Backend& Pocl()
{
    // The static is initialised once, even with concurrent callers. A failed start is kept too and
    // not tried again.
    static const Backend backend = Start();
    return backend;
}

} // namespace standin::driver
