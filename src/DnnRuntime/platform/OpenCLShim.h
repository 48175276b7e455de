// The library links no OpenCL driver: it defines the OpenCL functions itself and forwards each into a driver that it
// finds and loads on the first call.
#pragma once

#include <string>

namespace OpenCLShim {

// The first driver library that opens, from LD_LIBRARY_PATH and then the system's fixed places; empty when none does.
__attribute__((visibility("default"))) std::string GetSharedLibraryPath();

// Whether an OpenCL library is linked in, which it never is.
__attribute__((visibility("default"))) bool HaveOpenCLLibrary();

} // namespace OpenCLShim
