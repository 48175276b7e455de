/*
 * Turns a failed OpenCL status into a log line and an exception.
 */
#include "DnnRuntime/platform/ClStatus.h"

#include "DnnRuntime/platform/GpuTier.h"
#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {

// Success returns before any text is built.
void CheckCl(cl_int status, DlSystem::ErrorSite site, const char* function, const char* statement)
{
    if (status == CL_SUCCESS)
        return;
    const char* name = GetOpenCLErrorString(static_cast<unsigned>(status));
    const char* kind = site.code == DlSystem::ErrorCode::GpuOpenClFunctionFailed ? "function " : "";
    DEBUG_LOG(DNN_RUNTIME, ERROR, "OpenCL Error (%d) %s in %s%s(): %s", status, name, kind, function, statement);
    // Three arguments select the inline overload in the header, which throws; this is not
    // recursion.
    CheckCl(status, site, DlSystem::JoinText("OpenCL Error (", status, ") ", name).c_str());
}

} // namespace DnnRuntime
