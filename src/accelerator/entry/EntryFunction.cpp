// Where the host enters the library.
#include "Infrastructure/Logging/Logger.h"
#include "accelerator/TavrinAccelerator.h"

// The first call in a process sets the debug log's levels.
extern "C" __attribute__((visibility("default"))) mvx::velto::IAccelerator*
CreateAccelerator_tavrin(mvx::velto::IAcceleratorContext* context)
{
    DebugLog::Options options;
    options.logMask = context->isDebugEnabled() ? ".*=DEBUG1" : ".*=DISABLED";
    DebugLog::Logger::InitializeStderr(options);
    return new mvx::velto::gpu::TavrinAccelerator(context);
}
