// The GPU models that the runtime tells apart, and the names of OpenCL statuses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace DnnRuntime {

// The values are fixed, and are not in model order.
enum class GpuTier : uint32_t {
    Unknown = 0,
    G01_32 = 1,
    G02_32 = 2,
    G07_32 = 3,
    G09_64 = 4,
    G04_64 = 5,
    G10_64 = 6,
    G08_64 = 7,
    G05_64 = 8,
    G17_64 = 9,
    G14_64 = 10,
    G06_64 = 11,
    G15_64 = 12,
    G18_64 = 13,
    G03_64 = 14,
    G11_64 = 15,
    G13_64 = 16,
    G16_64 = 17,
    G12_64 = 18,
    G19_64 = 19,
};

// Reads "OpenCL 2.0 Tavrin(TM) 118" into the tier and the version, major << 16 | minor. Any other text is logged and
// leaves both as they were.
void ParseDeviceVersion(const std::string& deviceVersion, GpuTier& tier, unsigned int& openCLVersion);

// The tier of the number that follows the family name in the device version.
GpuTier GetGpuTierEnum(size_t modelKey);

const char* GpuTierEnumToString(GpuTier tier);

// The name of an OpenCL 1.2 status, or "UNKNOWN".
const char* GetOpenCLErrorString(unsigned int status);

} // namespace DnnRuntime
