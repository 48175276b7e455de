// What this machine offers. The device is asked once per process; any thread may call these.
#pragma once

namespace DnnRuntime {

bool CheckGPUCapability();
bool CheckGPUGLCLInteropCapability();
bool CheckDSPCapability();

} // namespace DnnRuntime
