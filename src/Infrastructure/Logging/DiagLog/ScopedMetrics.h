// Times a scope into a BasicMetric, which must outlive it.
#pragma once

namespace DiagLog {

class BasicMetric;

class ScopedMetrics {
public:
    ScopedMetrics(BasicMetric& metric, bool trackMemory);

    template <typename Message>
    ScopedMetrics(Message& message, bool trackMemory) : ScopedMetrics(*message.mutable_metrics(), trackMemory)
    {}

    ScopedMetrics(const ScopedMetrics&) = delete;
    ScopedMetrics& operator=(const ScopedMetrics&) = delete;
    ~ScopedMetrics() { stop(); }

    // Moves the start to now. It does not re-arm a stopped scope.
    void start();
    // Only the first stop counts.
    void stop();

private:
    BasicMetric* m_Metric;
    bool m_Running = true;
    bool m_TrackMemory;
};

} // namespace DiagLog
