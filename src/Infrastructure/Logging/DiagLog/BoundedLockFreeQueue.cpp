#include "Infrastructure/Logging/DiagLog/BoundedLockFreeQueue.h"

namespace lfqueue::internal::blfq {
namespace {

constexpr auto kRelaxed = std::memory_order_relaxed;
constexpr auto kAcquire = std::memory_order_acquire;
constexpr auto kRelease = std::memory_order_release;

constexpr uint64_t kClosed = uint64_t{1} << 63;

// A slot's tag is the index that it serves, above these two flags. A slot is unsafe once a consumer has passed over it
// while it held an older word: a producer may then use it only if no consumer has drawn its index yet.
constexpr uint64_t kSafe = 1;
constexpr uint64_t kEmpty = 2;

constexpr uint64_t Tag(uint64_t index, uint64_t flags)
{
    return index << 2 | flags;
}

constexpr uint64_t IndexOf(uint64_t tag)
{
    return tag >> 2;
}

// How often a consumer re-reads empty slots whose producers are under way before it stops waiting for them.
constexpr unsigned kSpinLimit = 10000;

} // namespace

bounded_lfqueue::bounded_lfqueue(uint64_t order) : m_Slots(uint64_t{1} << order)
{
    for (uint64_t index = 0; index < capacity(); ++index)
        m_Slots[index].store({Tag(index, kEmpty | kSafe), 0}, kRelaxed);
}

uint64_t bounded_lfqueue::put(uint64_t word)
{
    for (;;) {
        const uint64_t index = m_Tail.fetch_add(1);
        if ((index & kClosed) != 0)
            return 0;

        Slot slot = SlotOf(index).load(kAcquire);
        const uint64_t head = m_Head;
        const bool usable =
            (slot.tag & kEmpty) != 0 && IndexOf(slot.tag) <= index && ((slot.tag & kSafe) != 0 || head <= index);
        if (usable && SlotOf(index).compare_exchange_strong(slot, {Tag(index, kSafe), word}, kRelease, kRelaxed))
            return head <= index ? index + 1 - head : 1;

        if (index > head && index - head >= capacity()) {
            m_Tail |= kClosed;
            return 0;
        }
    }
}

uint64_t bounded_lfqueue::take(uint64_t* out, bool keep_closed)
{
    unsigned spins = 0;
    uint64_t count = 0;
    for (;;) {
        const uint64_t index = m_Head.fetch_add(1);
        if (TakeAt(index, out, spins)) {
            count = TailIndex() - index;
            break;
        }
        if (TailIndex() <= index + 1) {
            RaiseTailToHead();
            break;
        }
    }
    if (!keep_closed)
        m_Tail &= ~kClosed;
    return count;
}

uint64_t bounded_lfqueue::TailIndex() const
{
    return m_Tail & ~kClosed;
}

// Takes the word stored under the index, or else makes sure that none ever will be.
bool bounded_lfqueue::TakeAt(uint64_t index, uint64_t* out, unsigned& spins)
{
    for (;;) {
        Slot slot = SlotOf(index).load(kAcquire);
        const uint64_t slotIndex = IndexOf(slot.tag);
        if (slotIndex > index)
            return false;

        const bool empty = (slot.tag & kEmpty) != 0;
        if (empty) {
            spins = TailIndex() <= index ? kSpinLimit : spins + 1;
            if (spins < kSpinLimit)
                continue;
        }

        const bool holdsOlderWord = !empty && slotIndex < index;
        const Slot replacement = holdsOlderWord ? Slot{Tag(slotIndex, 0), slot.payload}
                                                : Slot{Tag(index + capacity(), kEmpty | (slot.tag & kSafe)), 0};
        if (!SlotOf(index).compare_exchange_strong(slot, replacement, kRelease, kRelaxed))
            continue;
        if (empty || holdsOlderWord)
            return false;
        *out = slot.payload;
        return true;
    }
}

// Consumers that find the ring empty leave the head beyond the tail. A closed tail never compares below the head.
void bounded_lfqueue::RaiseTailToHead()
{
    uint64_t tail = m_Tail;
    for (uint64_t head = m_Head; head > tail; head = m_Head) {
        if (m_Tail.compare_exchange_weak(tail, head))
            return;
    }
}

} // namespace lfqueue::internal::blfq
