/*
 * Turns an OpenCL device version string into a GpuTier, and tiers and OpenCL status codes into
 * text. ParseDeviceVersion takes the model number out of the string and hands it to
 * GetGpuTierEnum, which searches kTiers; GpuTierEnumToString searches the same table by tier. The
 * table is constant and the functions keep no state between calls, so they can be called in any
 * order.
 */
#include "DnnRuntime/platform/GpuTier.h"

#include "DnnRuntime/platform/OpenCLApi.h"
#include "Infrastructure/Logging/Log.h"

#include <cstdio>

namespace DnnRuntime {
namespace {

struct TierEntry {
    size_t modelKey;
    size_t bits;
    GpuTier tier;
    const char* name;
};

// Both searches stop at the first match, so row order does not matter as long as each modelKey and
// each tier appears once. A new enumerator needs a row here: without one its number maps to
// Unknown and its name comes back empty.
constexpr TierEntry kTiers[] = {
    {101, 32, GpuTier::G01_32, "G01_32"}, {102, 32, GpuTier::G02_32, "G02_32"}, {107, 32, GpuTier::G07_32, "G07_32"},
    {109, 64, GpuTier::G09_64, "G09_64"}, {104, 64, GpuTier::G04_64, "G04_64"}, {110, 64, GpuTier::G10_64, "G10_64"},
    {108, 64, GpuTier::G08_64, "G08_64"}, {105, 64, GpuTier::G05_64, "G05_64"}, {117, 64, GpuTier::G17_64, "G17_64"},
    {114, 64, GpuTier::G14_64, "G14_64"}, {106, 64, GpuTier::G06_64, "G06_64"}, {115, 64, GpuTier::G15_64, "G15_64"},
    {118, 64, GpuTier::G18_64, "G18_64"}, {103, 64, GpuTier::G03_64, "G03_64"}, {111, 64, GpuTier::G11_64, "G11_64"},
    {113, 64, GpuTier::G13_64, "G13_64"}, {116, 64, GpuTier::G16_64, "G16_64"}, {112, 64, GpuTier::G12_64, "G12_64"},
    {119, 64, GpuTier::G19_64, "G19_64"},
};

} // namespace

void ParseDeviceVersion(const std::string& deviceVersion, GpuTier& tier, unsigned int& openCLVersion)
{
    unsigned int major = 0;
    unsigned int minor = 0;
    size_t modelKey = 0;
    // sscanf returns how many fields it converted, so 3 means that both version numbers and the
    // model were read. Parsing into locals keeps the outputs untouched when a string fails
    // halfway: "OpenCL 2.0 Other 5" converts only two. Text after the model number is ignored.
    if (std::sscanf(deviceVersion.c_str(), "OpenCL %u.%u Tavrin(TM) %zu", &major, &minor, &modelKey) != 3) {
        DEBUG_LOG(DNN_RUNTIME, ERROR, "Could not parse device version string.");
        return;
    }
    // A well-formed string whose number has no row still counts as parsed: the tier becomes
    // Unknown and the version is written.
    tier = GetGpuTierEnum(modelKey);
    // With the major number in the upper bits, versions compare as plain integers: 1.2 gives 65538
    // and 2.0 gives 131072. The mask keeps a large minor number out of the major bits.
    openCLVersion = major << 16 | (minor & 0xFFFF);
}

GpuTier GetGpuTierEnum(size_t modelKey)
{
    for (const TierEntry& entry : kTiers) {
        if (entry.modelKey == modelKey)
            return entry.tier;
    }
    return GpuTier::Unknown;
}

const char* GpuTierEnumToString(GpuTier tier)
{
    for (const TierEntry& entry : kTiers) {
        if (entry.tier == tier)
            return entry.name;
    }
    // Unknown has no row in the table, so it is named here. Another value without a row gives an
    // empty string, so the result is never null.
    return tier == GpuTier::Unknown ? "Unknown" : "";
}

const char* GetOpenCLErrorString(unsigned int status)
{
// The # operator takes the argument before macro expansion, so the text is the constant's name
// while the case label uses its value.
#define STATUS(name)                                                                                                   \
    case name: return #name
    // OpenCL error codes are negative, so the unsigned argument is turned back into a signed one
    // before matching: 4294967291 becomes -5, which is CL_OUT_OF_RESOURCES.
    switch (static_cast<cl_int>(status)) {
        STATUS(CL_SUCCESS);
        STATUS(CL_DEVICE_NOT_FOUND);
        STATUS(CL_DEVICE_NOT_AVAILABLE);
        STATUS(CL_COMPILER_NOT_AVAILABLE);
        STATUS(CL_MEM_OBJECT_ALLOCATION_FAILURE);
        STATUS(CL_OUT_OF_RESOURCES);
        STATUS(CL_OUT_OF_HOST_MEMORY);
        STATUS(CL_PROFILING_INFO_NOT_AVAILABLE);
        STATUS(CL_MEM_COPY_OVERLAP);
        STATUS(CL_IMAGE_FORMAT_MISMATCH);
        STATUS(CL_IMAGE_FORMAT_NOT_SUPPORTED);
        STATUS(CL_BUILD_PROGRAM_FAILURE);
        STATUS(CL_MAP_FAILURE);
        STATUS(CL_MISALIGNED_SUB_BUFFER_OFFSET);
        STATUS(CL_EXEC_STATUS_ERROR_FOR_EVENTS_IN_WAIT_LIST);
        STATUS(CL_COMPILE_PROGRAM_FAILURE);
        STATUS(CL_LINKER_NOT_AVAILABLE);
        STATUS(CL_LINK_PROGRAM_FAILURE);
        STATUS(CL_DEVICE_PARTITION_FAILED);
        STATUS(CL_KERNEL_ARG_INFO_NOT_AVAILABLE);
        STATUS(CL_INVALID_VALUE);
        STATUS(CL_INVALID_DEVICE_TYPE);
        STATUS(CL_INVALID_PLATFORM);
        STATUS(CL_INVALID_DEVICE);
        STATUS(CL_INVALID_CONTEXT);
        STATUS(CL_INVALID_QUEUE_PROPERTIES);
        STATUS(CL_INVALID_COMMAND_QUEUE);
        STATUS(CL_INVALID_HOST_PTR);
        STATUS(CL_INVALID_MEM_OBJECT);
        STATUS(CL_INVALID_IMAGE_FORMAT_DESCRIPTOR);
        STATUS(CL_INVALID_IMAGE_SIZE);
        STATUS(CL_INVALID_SAMPLER);
        STATUS(CL_INVALID_BINARY);
        STATUS(CL_INVALID_BUILD_OPTIONS);
        STATUS(CL_INVALID_PROGRAM);
        STATUS(CL_INVALID_PROGRAM_EXECUTABLE);
        STATUS(CL_INVALID_KERNEL_NAME);
        STATUS(CL_INVALID_KERNEL_DEFINITION);
        STATUS(CL_INVALID_KERNEL);
        STATUS(CL_INVALID_ARG_INDEX);
        STATUS(CL_INVALID_ARG_VALUE);
        STATUS(CL_INVALID_ARG_SIZE);
        STATUS(CL_INVALID_KERNEL_ARGS);
        STATUS(CL_INVALID_WORK_DIMENSION);
        STATUS(CL_INVALID_WORK_GROUP_SIZE);
        STATUS(CL_INVALID_WORK_ITEM_SIZE);
        STATUS(CL_INVALID_GLOBAL_OFFSET);
        STATUS(CL_INVALID_EVENT_WAIT_LIST);
        STATUS(CL_INVALID_EVENT);
        STATUS(CL_INVALID_OPERATION);
        STATUS(CL_INVALID_GL_OBJECT);
        STATUS(CL_INVALID_BUFFER_SIZE);
        STATUS(CL_INVALID_MIP_LEVEL);
        STATUS(CL_INVALID_GLOBAL_WORK_SIZE);
        STATUS(CL_INVALID_PROPERTY);
        STATUS(CL_INVALID_IMAGE_DESCRIPTOR);
        STATUS(CL_INVALID_COMPILER_OPTIONS);
        STATUS(CL_INVALID_LINKER_OPTIONS);
        STATUS(CL_INVALID_DEVICE_PARTITION_COUNT);
    default: return "UNKNOWN";
    }
#undef STATUS
}

} // namespace DnnRuntime
