// The fields of a serialized tensor, which are 32 bits wide and in the host's byte order.
#pragma once

#include <cstdint>
#include <istream>
#include <ostream>

namespace DnnRuntime {

constexpr int32_t kTensorStreamVersion = 1;

inline void WriteInt32(std::ostream& stream, int32_t value)
{
    stream.write(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Gives 0 and clears `ok` on failure, and reads nothing once `ok` is false.
inline int32_t ReadInt32(std::istream& stream, bool& ok)
{
    int32_t value = 0;
    ok = ok && stream.read(reinterpret_cast<char*>(&value), sizeof(value));
    return ok ? value : 0;
}

} // namespace DnnRuntime
