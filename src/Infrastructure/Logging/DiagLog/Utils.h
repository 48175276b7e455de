// The clock and the memory sample of the diagnostic log.
#pragma once

#include <cstdint>

namespace DiagLog::Utils {

// The steady clock: the time base of every time taken on the host.
uint64_t GetTimeStampInUs();

// The size of the process in pages; 0 when the system does not tell.
uint64_t GetCurrentMemory();

} // namespace DiagLog::Utils
