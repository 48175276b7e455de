// Reads and writes one element of memory whose type is known only at run time.
#pragma once

#include "DnnRuntime/platform/OpenCLApi.h"
#include "core/Half.h"

#include <stdexcept>
#include <type_traits>

namespace test {

// Calls `visit` with a null pointer to the channel type's element.
template <typename Visit>
void WithElementType(cl_channel_type type, Visit visit)
{
    switch (type) {
    case CL_FLOAT: return visit(static_cast<float*>(nullptr));
    case CL_HALF_FLOAT: return visit(static_cast<DlSystem::half*>(nullptr));
    case CL_SIGNED_INT32: return visit(static_cast<int*>(nullptr));
    case CL_SIGNED_INT16: return visit(static_cast<short*>(nullptr));
    case CL_UNSIGNED_INT8: return visit(static_cast<unsigned char*>(nullptr));
    default: throw std::invalid_argument("no such element type");
    }
}

template <typename T>
double ToDouble(T element)
{
    if constexpr (std::is_same_v<T, DlSystem::half>)
        return static_cast<float>(element);
    else
        return element;
}

template <typename T>
T FromDouble(double value)
{
    if constexpr (std::is_same_v<T, DlSystem::half>)
        return T(static_cast<float>(value));
    else
        return static_cast<T>(value);
}

} // namespace test
