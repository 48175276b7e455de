// PoCL, which compiles and runs the kernels.
#pragma once

#include "Profile.h"

#include "DnnRuntime/platform/OpenCLApi.h"

#include <CL/cl_icd.h>

namespace standin::driver {

// PoCL's functions are reached through its dispatch table, since their names are also the stand-in's and the plug-in's.
struct Backend : cl_icd_dispatch {
    const Profile* profile;
    cl_platform_id platform;
    cl_device_id device;
    // One for the process: PoCL reads its built-in library anew for each context that compiles.
    cl_context context;
};

// Starts PoCL on first use. When that fails the reason goes to standard error and the driver has no platform.
bool HaveBackend();

const Backend& Pocl();

} // namespace standin::driver
