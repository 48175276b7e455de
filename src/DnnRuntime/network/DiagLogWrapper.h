// How a network fills the diagnostic messages of its creation and of each execution.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace DlSystem {
class NetworkDescriptor;
}

namespace DiagLog {
class ForwardPropagateGPUMetrics;
class ForwardPropagateMessage;
class IObject;
class LayerMetric;
class NetworkInitMessage;
} // namespace DiagLog

namespace DnnRuntime {

struct BufferTransition;

// Records which layers feed which, and which produce the outputs.
void CaptureLayerDiagConnectivity(const DlSystem::NetworkDescriptor& network,
                                  const std::vector<std::shared_ptr<BufferTransition>>& outputs,
                                  DiagLog::NetworkInitMessage& message);

// The message of one execution, which it does not own, and what the caller wants recorded in it.
class DiagLogWrapper {
public:
    enum logattr : uint8_t { ForwardPropagateMetrics = 1 };

    explicit DiagLogWrapper(DiagLog::ForwardPropagateMessage* message) : m_Message(message) { SetForwardPropogate(); }

    void SetForwardPropogate() { SetBit(m_Requested, ForwardPropagateMetrics); }
    void clear() { m_Requested = 0; }

    // Moves a complete `initRecord` into the message, so that only the first execution reports it.
    void LogStart(const DiagLog::IObject& network, DiagLog::NetworkInitMessage& initRecord);
    void LogEnd();

    DiagLog::ForwardPropagateGPUMetrics& GpuMetrics();
    DiagLog::LayerMetric& AddPerLayerMerics();

private:
    static bool TstBit(uint32_t word, logattr attribute) { return (word & attribute) != 0; }
    static void SetBit(uint32_t& word, logattr attribute) { word |= attribute; }
    static void ClrBit(uint32_t& word, logattr attribute) { word &= ~uint32_t{attribute}; }

    uint32_t m_Requested = 0;
    uint32_t m_Started = 0;
    DiagLog::ForwardPropagateMessage* m_Message;
};

// Brackets an execution with LogStart and LogEnd.
class DiagLogScopedMetrics {
public:
    DiagLogScopedMetrics(DiagLogWrapper& diag, const DiagLog::IObject& network, DiagLog::NetworkInitMessage& initRecord)
        : m_Diag(diag)
    {
        diag.LogStart(network, initRecord);
    }
    ~DiagLogScopedMetrics() { m_Diag.LogEnd(); }

    DiagLogScopedMetrics(const DiagLogScopedMetrics&) = delete;
    DiagLogScopedMetrics& operator=(const DiagLogScopedMetrics&) = delete;

private:
    DiagLogWrapper& m_Diag;
};

} // namespace DnnRuntime
