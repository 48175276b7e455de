#include "support/Driver.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

// The shim reads the variable at its first call, so it is early enough to set it before main.
extern "C" __attribute__((constructor)) void PutStandinDriverOnPath()
{
    setenv("LD_LIBRARY_PATH", DRIVER_FOLDER, 1);
}

namespace test {

standin::driver::DriverControl& Driver()
{
    // Loaded rather than linked, or the driver's OpenCL functions would take the place of the shim's.
    static void* const library = dlopen(DRIVER_FOLDER "/libOpenCL.so", RTLD_NOW);
    if (!library)
        throw std::runtime_error("cannot load the driver stand-in from " DRIVER_FOLDER);
    return *reinterpret_cast<decltype(&GetStandinDriverControl)>(dlsym(library, "GetStandinDriverControl"))();
}

std::string DriverFolder()
{
    return DRIVER_FOLDER;
}

std::string DriverProfile()
{
    const char* name = std::getenv(standin::driver::kProfileVariable);
    return name && *name ? name : "default";
}

} // namespace test
