/*
 * Logs the failed condition with its function, then throws to abandon the operation's translation.
 */
#include "accelerator/Refusal.h"

#include "Infrastructure/Logging/Log.h"

namespace mvx::velto::gpu {

void Refuse(const char* condition, const char* function)
{
    DEBUG_LOG(VELTO_GPU, DEBUG1, "%s: assert %s failed", function, condition);
    throw Refusal();
}

} // namespace mvx::velto::gpu
