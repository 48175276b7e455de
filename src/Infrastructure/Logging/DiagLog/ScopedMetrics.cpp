/*
 * Stamps a scope's start when constructed or restarted and its stop on the first stop() or at
 * destruction, adding a memory sample to each if asked.
 */
#include "Infrastructure/Logging/DiagLog/ScopedMetrics.h"

#include "Infrastructure/Logging/DiagLog/DiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/Utils.h"

namespace DiagLog {

ScopedMetrics::ScopedMetrics(BasicMetric& metric, bool trackMemory) : m_Metric(&metric), m_TrackMemory(trackMemory)
{
    start();
}

void ScopedMetrics::start()
{
    m_Metric->set_starttime(Utils::GetTimeStampInUs());
    if (m_TrackMemory)
        m_Metric->set_startmem(Utils::GetCurrentMemory());
}

void ScopedMetrics::stop()
{
    if (!m_Running)
        return;
    m_Metric->set_stoptime(Utils::GetTimeStampInUs());
    if (m_TrackMemory)
        m_Metric->set_stopmem(Utils::GetCurrentMemory());
    // Keeps the destructor from overwriting the values of an earlier stop().
    m_Running = false;
}

} // namespace DiagLog
