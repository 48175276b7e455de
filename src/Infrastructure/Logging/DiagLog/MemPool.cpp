#include "Infrastructure/Logging/DiagLog/MemPool.h"

#include "Infrastructure/Logging/DiagLog/DiagLogTypes.pb.h"

#include <new>

namespace DiagLog {
namespace {

// Tells whether the free list is there: static objects elsewhere may take and drop handles before it is built and
// after it is destroyed. The union keeps the observer itself from being destroyed.
union FreeListObserver {
    constexpr FreeListObserver() : list() {}
    ~FreeListObserver() {}

    std::weak_ptr<lfqueue::lfqueue<DiagMessage*>> list;
} observer;

} // namespace

std::atomic<uint64_t> MemPool::m_InUseMsgs{0};
std::atomic<uint64_t> MemPool::m_QueuedMsgs{0};

std::shared_ptr<MemPool::Queue> MemPool::m_DiagPool = [] {
    std::shared_ptr<Queue> list(new Queue, QueueDeleter);
    observer.list = list;
    return list;
}();

std::shared_ptr<DiagMessage> MemPool::GetDiagMsg()
{
    DiagMessage* message = nullptr;
    const std::shared_ptr<Queue> list = observer.list.lock();
    if (list && list->pop(message))
        --m_QueuedMsgs;
    else
        message = new DiagMessage;
    ++m_InUseMsgs;
    return {message, MsgDeleter};
}

void MemPool::MsgDeleter(DiagMessage* message)
{
    if (message == nullptr)
        return;
    --m_InUseMsgs;

    const std::shared_ptr<Queue> list = observer.list.lock();
    if (!list) {
        delete message;
        return;
    }

    ++m_QueuedMsgs;
    message->Clear();
    try {
        list->push(message);
    } catch (const std::bad_alloc&) {
        // A deleter must not throw.
        --m_QueuedMsgs;
        delete message;
    }
}

void MemPool::QueueDeleter(Queue* queue)
{
    for (DiagMessage* message = nullptr; queue->pop(message); --m_QueuedMsgs)
        delete message;
    delete queue;
}

} // namespace DiagLog
