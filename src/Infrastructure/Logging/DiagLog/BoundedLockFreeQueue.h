// One segment of the lock-free queue: a ring of 64-bit words for any number of producers and consumers.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace lfqueue::internal::blfq {

// Producers draw ever-growing indices from the tail and consumers from the head; index n lives in slot n mod capacity.
// A consumer that reaches an index before its producer moves the slot on a lap, and that producer draws again.
class bounded_lfqueue {
public:
    // The ring has 2^order slots.
    explicit bounded_lfqueue(uint64_t order);

    // Both return how many words the ring holds at about that moment, counting their own; 0 means failure.
    // A producer that finds the ring full closes it, and a closed ring takes no more words.
    uint64_t put(uint64_t word);
    // Fails when the ring is empty. Unless `keep_closed` is set, this reopens a closed ring.
    uint64_t take(uint64_t* out, bool keep_closed);

    uint64_t capacity() const { return m_Slots.size(); }

    // The segment after this one.
    std::atomic<bounded_lfqueue*> next{nullptr};

private:
    // The two halves change together, by a 128-bit compare-and-swap.
    struct alignas(16) Slot {
        uint64_t tag;
        uint64_t payload;
    };

    std::atomic<Slot>& SlotOf(uint64_t index) { return m_Slots[index & (capacity() - 1)]; }
    uint64_t TailIndex() const;
    bool TakeAt(uint64_t index, uint64_t* out, unsigned& spins);
    void RaiseTailToHead();

    std::atomic<uint64_t> m_Head{0};
    // The top bit is set while the ring is closed.
    std::atomic<uint64_t> m_Tail{0};
    std::vector<std::atomic<Slot>> m_Slots;
};

} // namespace lfqueue::internal::blfq
