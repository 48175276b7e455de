/*
 * Samples the steady clock in whole microseconds and reads the process size from the first number
 * in /proc/self/statm, which counts pages, not bytes.
 */
#include "Infrastructure/Logging/DiagLog/Utils.h"

#include <chrono>
#include <fstream>

namespace DiagLog::Utils {

uint64_t GetTimeStampInUs()
{
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(now).count());
}

uint64_t GetCurrentMemory()
{
    uint64_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    return pages;
}

} // namespace DiagLog::Utils
