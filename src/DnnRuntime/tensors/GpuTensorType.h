// Where a GPU tensor lives, and how the host is going to touch it.
#pragma once

#include <cstdint>

namespace DnnRuntime {

enum class GpuTensorType : uint8_t { Buffer = 0, Image = 1 };

enum class HostAccessType : uint8_t {
    Write = 1, // inputs and weights
    Read = 2,  // outputs
};

} // namespace DnnRuntime
