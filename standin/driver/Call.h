// The frame of every OpenCL function of the stand-in: counting, injected failures, statuses and query answers.
#pragma once

#include "DnnRuntime/platform/OpenCLApi.h"

#include <cstring>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

namespace standin::driver {

// Ends the OpenCL function that is running with a status. It never leaves the driver.
struct Failure {
    cl_int status;
};

inline void Require(bool condition, cl_int status)
{
    if (!condition)
        throw Failure{status};
}

inline void Check(cl_int status)
{
    Require(status == CL_SUCCESS, status);
}

// Counts the call, and fails it if a test asked for that.
void Enter(const char* function);
size_t KernelWorkGroupLimit();
void RecordPerfHint(cl_uint hint);
void RecordContextProperties(const std::vector<cl_context_properties>& properties);

// The frame of a function that returns a status.
template <typename Body>
cl_int Call(const char* function, Body body)
{
    try {
        Enter(function);
        body();
        return CL_SUCCESS;
    } catch (const Failure& failure) {
        return failure.status;
    } catch (const std::bad_alloc&) {
        return CL_OUT_OF_HOST_MEMORY;
    }
}

// The frame of a function that returns a handle or an address.
template <typename Body>
auto Call(const char* function, cl_int* statusOut, Body body)
{
    decltype(body()) result = nullptr;
    const cl_int status = Call(function, [&] { result = body(); });
    if (statusOut)
        *statusOut = status;
    return result;
}

// Where the answer to a query goes.
struct Reply {
    size_t capacity;
    void* value;
    size_t* sizeOut;

    void Bytes(const void* bytes, size_t size) const
    {
        if (value) {
            Require(size <= capacity, CL_INVALID_VALUE);
            std::memcpy(value, bytes, size);
        }
        if (sizeOut)
            *sizeOut = size;
    }

    void Text(const char* text) const { Bytes(text, std::strlen(text) + 1); }

    template <typename T>
    void Value(const T& answer) const
    {
        Bytes(&answer, sizeof answer); // NOLINT(bugprone-sizeof-expression): handles are answered too
    }
};

} // namespace standin::driver
