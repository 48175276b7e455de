/*
 * Checks two lookups that need no device: the tier and version read from a device version string,
 * and the names of OpenCL status codes.
 */
#include "DnnRuntime/platform/GpuTier.h"

#include <gtest/gtest.h>

namespace DnnRuntime {
namespace {

TEST(GpuTier, IsReadFromTheDeviceVersion)
{
    // Text that cannot be parsed must leave both outputs as they were, so they start with values
    // that give it away.
    constexpr unsigned kUntouched = 7;
    const struct {
        const char* text;
        const char* tier;
        unsigned version;
    } cases[] = {
        {"OpenCL 2.0 Tavrin(TM) 118", "G18_64", 0x20000},  {"OpenCL  1.2\tTavrin(TM) 107 and more", "G07_32", 0x10002},
        {"OpenCL 3.0 Tavrin(TM) 999", "Unknown", 0x30000}, {"OpenCL 2.0 Other(TM) 118", "G19_64", kUntouched},
        {"OpenCL 2.0 Tavrin(TM)", "G19_64", kUntouched},   {"", "G19_64", kUntouched},
    };
    for (const auto& c : cases) {
        GpuTier tier = GpuTier::G19_64;
        unsigned version = kUntouched;
        ParseDeviceVersion(c.text, tier, version);
        EXPECT_STREQ(GpuTierEnumToString(tier), c.tier) << c.text;
        EXPECT_EQ(version, c.version) << c.text;
    }
    EXPECT_EQ(static_cast<int>(GetGpuTierEnum(118)), 13);
    EXPECT_STREQ(GpuTierEnumToString(static_cast<GpuTier>(20)), "");
}

TEST(OpenCLStatus, HasANameExactlyWhereOpenCL12GivesOne)
{
    // The range runs past both ends and across the gap from -29 to -20, where no name is given.
    for (int status = -80; status <= 1; ++status) {
        const bool named = (status >= -19 && status <= 0) || (status >= -68 && status <= -30);
        EXPECT_EQ(GetOpenCLErrorString(status) != std::string("UNKNOWN"), named) << status;
    }
    EXPECT_STREQ(GetOpenCLErrorString(-59), "CL_INVALID_OPERATION");
}

} // namespace
} // namespace DnnRuntime
