#include "Profile.h"

#include "standin/DriverControl.h"

#include <cstdlib>
#include <string_view>

namespace standin::driver {
namespace {

// Only the first is of the tier whose programs are precompiled; the others build theirs from text.
constexpr Profile kProfiles[] = {
    {"default", "OpenCL 2.0 Tavrin(TM) 118", ImageMode::Inline, 16384, 16384},
    {"G17", "OpenCL 2.0 Tavrin(TM) 117", ImageMode::Native, 16384, 16384},
    {"G10", "OpenCL 2.0 Tavrin(TM) 110", ImageMode::Native, 16384, 16384},
    {"G09", "OpenCL 2.0 Tavrin(TM) 109", ImageMode::Native, 16384, 16384},
    {"SmallImages", "OpenCL 2.0 Tavrin(TM) 116", ImageMode::Native, 256, 1024},
    // Devices that the runtime must turn down.
    {"OpenCL12", "OpenCL 1.2 Tavrin(TM) 109", ImageMode::Native, 16384, 16384},
    {"UnknownModel", "OpenCL 2.0 Tavrin(TM) 999", ImageMode::Native, 16384, 16384},
};

} // namespace

const Profile* ChooseProfile()
{
    const char* variable = std::getenv(kProfileVariable);
    const std::string_view name = variable && *variable ? variable : "default";
    for (const Profile& profile : kProfiles) {
        if (name == profile.name)
            return &profile;
    }
    return nullptr;
}

} // namespace standin::driver
