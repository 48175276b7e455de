/*
 * Logs a buffer's name at debug level, without shape or precision.
 */
#include "core/network/BufferInfo.h"

#include "Infrastructure/Logging/Log.h"

namespace DlSystem {

void BufferInfo::Dump() const
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Buffer info name %s", name.c_str());
}

} // namespace DlSystem
