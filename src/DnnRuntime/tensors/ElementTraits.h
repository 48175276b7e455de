// The element types of GPU tensors: what OpenCL, the host and messages call them, and how values convert between them.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "core/Half.h"
#include "core/Precision.h"
#include "core/Saturate.h"

#include <cstring>
#include <memory>
#include <type_traits>

namespace DnnRuntime {

using DlSystem::half;

struct ElementInfo {
    cl_channel_type channelType;
    DlSystem::Precision precision;
    const char* name;
};

// Declared for no other type than those below.
template <typename T>
extern const ElementInfo kElement;

template <>
inline constexpr ElementInfo kElement<float>{CL_FLOAT, DlSystem::Precision::Float32, "float"};
template <>
inline constexpr ElementInfo kElement<half>{CL_HALF_FLOAT, DlSystem::Precision::Float16, "half"};
template <>
inline constexpr ElementInfo kElement<int>{CL_SIGNED_INT32, DlSystem::Precision::Int32, "int32"};
template <>
inline constexpr ElementInfo kElement<unsigned int>{CL_UNSIGNED_INT32, DlSystem::Precision::UInt32, "uint32"};
template <>
inline constexpr ElementInfo kElement<short>{CL_SIGNED_INT16, DlSystem::Precision::Int16, "int16"};
template <>
inline constexpr ElementInfo kElement<unsigned short>{CL_UNSIGNED_INT16, DlSystem::Precision::UInt16, "uint16"};
template <>
inline constexpr ElementInfo kElement<unsigned char>{CL_UNSIGNED_INT8, DlSystem::Precision::UInt8, "uint8"};

// The bytes of one element, for the types that images and planned tensors can have; 0 for any other.
constexpr size_t sizeofClType(cl_channel_type type)
{
    switch (type) {
    case CL_FLOAT:
    case CL_SIGNED_INT32:
    case CL_UNSIGNED_INT32: return 4;
    case CL_HALF_FLOAT:
    case CL_SIGNED_INT16: return 2;
    case CL_UNSIGNED_INT8: return 1;
    default: return 0;
    }
}

// Floats become halves by rounding to nearest even, and integers by truncating and saturating, with 0 for NaN. A
// 16-bit integer keeps the low bits of the 32-bit result.
template <typename Source, typename Destination>
Destination gpu_cast(Source value)
{
    if constexpr (std::is_same_v<Source, Destination>) {
        return value;
    } else if constexpr (!std::is_integral_v<Destination>) {
        return static_cast<Destination>(value);
    } else if constexpr (sizeof(Destination) == sizeof(short)) {
        using Wide = std::conditional_t<std::is_signed_v<Destination>, int, unsigned int>;
        return static_cast<Destination>(DlSystem::SaturateCast<Wide>(value));
    } else {
        return DlSystem::SaturateCast<Destination>(value);
    }
}

template <typename Source, typename Destination>
void ConvertElements(const Source* source, size_t count, Destination* destination)
{
    if constexpr (std::is_same_v<Source, Destination>) {
        // The source can be a view of the destination's mapped memory.
        if (count != 0)
            std::memmove(destination, source, count * sizeof(Source));
    } else {
        for (size_t i = 0; i < count; ++i)
            destination[i] = gpu_cast<Source, Destination>(source[i]);
    }
}

// Makes the `Tensor<T>` whose T, among `Types`, has the channel type `type`. Empty when there is none.
template <typename Base, template <typename> class Tensor, typename... Types, typename... Arguments>
std::shared_ptr<Base> MakeTensorOfType(cl_channel_type type, Arguments&&... arguments)
{
    std::shared_ptr<Base> tensor;
    ((type == kElement<Types>.channelType
          ? void(tensor = std::make_shared<Tensor<Types>>(std::forward<Arguments>(arguments)...))
          : void()),
     ...);
    return tensor;
}

} // namespace DnnRuntime
