// How much memory this process holds, as the kernel counts it.
#pragma once

#include <malloc.h>

#include <fstream>
#include <string>

namespace test {

// A line of /proc/self/status, such as "VmRSS:", in bytes.
inline size_t StatusBytes(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word && word != key) {
    }
    size_t kibibytes = 0;
    status >> kibibytes;
    return kibibytes * 1024;
}

// After giving back what is free.
inline size_t ResidentBytes()
{
    malloc_trim(0);
    return StatusBytes("VmRSS:");
}

// The most that is resident while `action` runs, above what was before.
template <typename Action>
size_t PeakBytesOf(Action action)
{
    const size_t before = ResidentBytes();
    std::ofstream("/proc/self/clear_refs") << "5"; // resets the peak
    action();
    return StatusBytes("VmHWM:") - before;
}

} // namespace test
