// The fields of a serialized tensor, which are 32 bits wide and in the host's byte order.
#pragma once

#include <cstdint>
#include <ostream>

namespace DnnRuntime {

constexpr int32_t kTensorStreamVersion = 1;

inline void WriteInt32(std::ostream& stream, int32_t value)
{
    stream.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

} // namespace DnnRuntime
