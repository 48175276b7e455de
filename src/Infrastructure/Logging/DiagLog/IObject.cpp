/*
 * Draws each id by one atomic increment, so concurrent callers get different ids.
 */
#include "Infrastructure/Logging/DiagLog/IObject.h"

#include <atomic>

namespace DiagLog {

uint64_t GlobalSeqIDGenerator::generateID()
{
    static std::atomic<uint64_t> next{0};
    return next++;
}

} // namespace DiagLog
