// The devices that the stand-in can present.
#pragma once

#include <cstddef>

namespace standin::driver {

enum class ImageMode {
    Inline, // the image built-ins of InlineImages.cl: fast, and they catch stray writes
    Native, // PoCL's own images, against which the inline ones are checked
};

struct Profile {
    const char* name;
    const char* version;
    ImageMode images;
    size_t maxImageWidth;
    size_t maxImageHeight;
};

// The same on every device.
constexpr size_t kMaxWorkGroupSize = 1024;
constexpr size_t kLocalMemorySize = 32 * 1024;
constexpr size_t kMaxAllocationSize = size_t{1} << 30;
constexpr size_t kMemoryAlignment = 128;
constexpr size_t kPitchAlignment = 64;

// Null when the environment names a profile that does not exist.
const Profile* ChooseProfile();

} // namespace standin::driver
