/*
 * Answers which accelerators can be used, keeping each GPU answer in a function-local static so
 * that later calls only log and return it.
 */
#include "DnnRuntime/network/DeviceCapabilities.h"

#include "DnnRuntime/platform/GPUContext.h"
#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {

bool CheckGPUCapability()
{
    // The language makes this initialization run once even with concurrent callers; if it throws,
    // the next call tries again.
    static const bool available = GPUContext::HaveSupportedDevice();
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s: DNN_RUNTIME_HAVE_GPU_CAPABILITY is set, GPUStatus = %d\n", __func__, available);
    return available;
}

bool CheckGPUGLCLInteropCapability()
{
    static const bool available = GPUContext::HaveGLCLInteropSupportedDevice();
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s: DNN_RUNTIME_HAVE_GPU_CAPABILITY is set, GPUGLCLStatus = %d\n", __func__,
              available);
    return available;
}

bool CheckDSPCapability()
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s: DNN_RUNTIME_HAVE_DSP_CAPABILITY not set\n", __func__);
    return false;
}

} // namespace DnnRuntime
