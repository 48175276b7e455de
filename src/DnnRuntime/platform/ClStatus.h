// The one check of an OpenCL status: it logs the failing statement and raises.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "core/Error.h"

// For a call that returns its status. Raises GpuOpenClCheckFailed.
#define DNN_RUNTIME_CL_CHECK(...)                                                                                      \
    ::DnnRuntime::CheckCl((__VA_ARGS__), ::DlSystem::ErrorCode::GpuOpenClCheckFailed, __func__, #__VA_ARGS__)

// For a statement that leaves its status in DNN_RUNTIME_CL_CHECK_ERROR_VAR. Raises GpuOpenClFunctionFailed.
#define DNN_RUNTIME_CL_CHECK_ERROR(...)                                                                                \
    do {                                                                                                               \
        cl_int DNN_RUNTIME_CL_CHECK_ERROR_VAR = CL_SUCCESS;                                                            \
        __VA_ARGS__;                                                                                                   \
        ::DnnRuntime::CheckCl(DNN_RUNTIME_CL_CHECK_ERROR_VAR, ::DlSystem::ErrorCode::GpuOpenClFunctionFailed,          \
                              __func__, #__VA_ARGS__);                                                                 \
    } while (false)

namespace DnnRuntime {

// What the two macros expand to.
void CheckCl(cl_int status, DlSystem::ErrorSite site, const char* function, const char* statement);

// For a failure that has a text of its own.
inline void CheckCl(cl_int status, DlSystem::ErrorSite site, const char* message)
{
    if (status != CL_SUCCESS)
        throw DlSystem::RuntimeException(site.code, site.line, message, status);
}

} // namespace DnnRuntime
