// The process-wide pool of diagnostic messages, which spares each execution the allocation of its own.
#pragma once

#include "Infrastructure/Logging/DiagLog/LockFreeQueue.h"

#include <atomic>
#include <cstdint>
#include <memory>

namespace DiagLog {

class DiagMessage;

// Safe from any thread. The pool only grows; its messages are freed when the process exits.
class MemPool {
public:
    // An empty message, which returns to the pool with the last copy of the handle.
    static std::shared_ptr<DiagMessage> GetDiagMsg();
    static void MsgDeleter(DiagMessage* message);

    static uint64_t GetPoolSize() { return m_QueuedMsgs; }
    static uint64_t GetNumInUse() { return m_InUseMsgs; }

private:
    using Queue = lfqueue::lfqueue<DiagMessage*>;

    static void QueueDeleter(Queue* queue);

    static std::shared_ptr<Queue> m_DiagPool;
    static std::atomic<uint64_t> m_InUseMsgs;
    static std::atomic<uint64_t> m_QueuedMsgs;
};

} // namespace DiagLog
