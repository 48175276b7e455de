// An unbounded first-in, first-out queue for any number of producers and consumers, without locks.
#pragma once

#include "Infrastructure/Logging/DiagLog/BoundedLockFreeQueue.h"

#include <memory>
#include <type_traits>
#include <utility>

namespace lfqueue {
namespace internal::lfq {

// A list of rings. A ring that fills up is closed for good and a new one is linked after it. Rings are freed only with
// the queue, because another thread may still be looking at one that the rest have left behind.
template <typename T>
class lfq {
public:
    static constexpr uint64_t kDefaultOrder = 8;

    // Each ring has 2^order slots.
    explicit lfq(uint64_t order = kDefaultOrder)
        : m_Order(order), m_FirstSegment(std::make_unique<Segment>(order)), m_HeadSegment(m_FirstSegment.get()),
          m_TailSegment(m_FirstSegment.get())
    {}

    virtual ~lfq()
    {
        for (uint64_t word = 0; PopWord(word);)
            Unwrap(word);
        while (m_FirstSegment)
            m_FirstSegment.reset(m_FirstSegment->next);
    }

    // Returns an estimate of the queue's length.
    uint64_t push(const T& value)
    {
        if constexpr (kIsBoxed) {
            auto box = std::make_unique<T>(value);
            const uint64_t length = PushWord(reinterpret_cast<uintptr_t>(box.get()));
            static_cast<void>(box.release());
            return length;
        } else {
            return PushWord(reinterpret_cast<uintptr_t>(value));
        }
    }

    // False, with `out` untouched, when the queue is empty.
    bool pop(T& out)
    {
        uint64_t word = 0;
        if (!PopWord(word))
            return false;
        out = Unwrap(word);
        return true;
    }

private:
    using Segment = blfq::bounded_lfqueue;

    // A slot holds one word: a pointer itself, or the address of a copy of any other element.
    static constexpr bool kIsBoxed = !std::is_pointer_v<T>;

    static T Unwrap(uint64_t word)
    {
        // NOLINTBEGIN(performance-no-int-to-ptr)
        if constexpr (kIsBoxed)
            return std::move(*std::unique_ptr<T>(reinterpret_cast<T*>(word)));
        else
            return reinterpret_cast<T>(word);
        // NOLINTEND(performance-no-int-to-ptr)
    }

    uint64_t PushWord(uint64_t word)
    {
        uint64_t createdSlots = 0;
        for (;;) {
            Segment* segment = m_TailSegment;
            Segment* next = segment->next;
            if (next != nullptr) {
                m_TailSegment.compare_exchange_strong(segment, next);
                continue;
            }
            if (const uint64_t length = segment->put(word))
                return createdSlots + length;

            auto fresh = std::make_unique<Segment>(m_Order);
            createdSlots += fresh->capacity();
            const uint64_t length = fresh->put(word);
            if (segment->next.compare_exchange_strong(next, fresh.get())) {
                m_TailSegment.compare_exchange_strong(segment, fresh.release());
                return createdSlots + length;
            }
        }
    }

    bool PopWord(uint64_t& word)
    {
        for (;;) {
            Segment* segment = m_HeadSegment;
            if (segment->take(&word, true) != 0)
                return true;
            Segment* next = segment->next;
            if (next == nullptr)
                return false;
            // A word may have arrived between the first attempt and the closing of the ring.
            if (segment->take(&word, true) != 0)
                return true;
            m_HeadSegment.compare_exchange_strong(segment, next);
        }
    }

    uint64_t m_Order;
    // Owns the whole list.
    std::unique_ptr<Segment> m_FirstSegment;
    std::atomic<Segment*> m_HeadSegment;
    std::atomic<Segment*> m_TailSegment;
};

} // namespace internal::lfq

template <typename T>
using lfqueue = internal::lfq::lfq<T>;

} // namespace lfqueue
