/*
 * Checks the lock-free queue and the pool of log messages, first on one thread and then under
 * contention. The concurrent tests number their values or note message addresses, let threads pass
 * them on, and compare the whole set after all threads have joined. The pool is shared by the
 * whole process, so its tests work from the current pool size and expect that no earlier test
 * still holds a handle. The last test covers a handle dropped during program exit.
 */
#include "Infrastructure/Logging/DiagLog/MemPool.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <thread>

namespace DiagLog {
namespace {

// Each thread gets its own copy of the body and its index. All are joined before the return, so a
// body may capture the caller's locals by reference.
template <typename Body>
void RunOnThreads(int count, const Body& body)
{
    std::vector<std::thread> threads;
    for (int i = 0; i < count; ++i)
        threads.emplace_back(body, i);
    for (std::thread& thread : threads)
        thread.join();
}

TEST(LockFreeQueue, KeepsOrderAcrossSegments)
{
    std::vector<int> elements(600);
    lfqueue::lfqueue<int*> queue;
    int* taken = nullptr;
    // The second round shows that a queue drained to empty can be filled again in order.
    for (int round = 0; round < 2; ++round) {
        EXPECT_FALSE(queue.pop(taken));
        for (int& element : elements)
            queue.push(&element);
        for (int& element : elements) {
            ASSERT_TRUE(queue.pop(taken));
            ASSERT_EQ(taken, &element);
        }
    }
}

TEST(LockFreeQueue, HoldsOneReferenceToAQueuedHandle)
{
    const auto handle = std::make_shared<int>();
    {
        lfqueue::lfqueue<std::shared_ptr<int>> queue;
        for (int i = 0; i < 3; ++i)
            queue.push(handle);
        std::shared_ptr<int> taken;
        // Two of the three queued references are popped, but the second replaces the first in the
        // variable. That leaves the handle, the variable and one queued entry, hence 3. Destroying
        // the queue must release the last entry.
        EXPECT_TRUE(queue.pop(taken) && queue.pop(taken));
        EXPECT_EQ(handle.use_count(), 3);
    }
    EXPECT_EQ(handle.use_count(), 1);
}

TEST(LockFreeQueue, AFullRingStaysClosedUntilAConsumerReopensIt)
{
    // A ring of order 1 has two slots, and put returns 0 when it refuses a value.
    lfqueue::internal::blfq::bounded_lfqueue ring(1);
    uint64_t word = 0;
    EXPECT_EQ(ring.put(7), 1u);
    EXPECT_EQ(ring.put(8), 2u);
    EXPECT_EQ(ring.put(9), 0u);
    EXPECT_NE(ring.take(&word, true), 0u);
    // Taking the 7 has freed a slot, yet the ring still refuses; only after the take with false is
    // a value accepted again.
    EXPECT_EQ(ring.put(9), 0u);
    EXPECT_NE(ring.take(&word, false), 0u);
    EXPECT_EQ(word, 8u);
    EXPECT_NE(ring.put(9), 0u);
    EXPECT_NE(ring.take(&word, false), 0u);
    EXPECT_EQ(word, 9u);
}

TEST(LockFreeQueue, LosesAndDuplicatesNothingUnderContention)
{
    constexpr int kProducers = 4;
    constexpr int kConsumers = 4;

    // Rings of two slots make closing, linking and overtaking the usual case, which is slow.
    for (const uint64_t order : {1, 8}) {
        const int each = order == 1 ? 500 : 10000;
        lfqueue::lfqueue<int> queue(order);
        std::atomic<int> producing{kProducers};
        std::vector<int> taken[kConsumers];
        RunOnThreads(kProducers + kConsumers, [&](int thread) {
            if (thread < kProducers) {
                // The value encodes its producer: with 500 each, thread 2 pushes 1000 to 1499. No
                // value occurs twice, so the final comparison finds both losses and duplicates.
                for (int i = 0; i < each; ++i)
                    queue.push(thread * each + i);
                --producing;
                return;
            }
            for (bool more = true; more; std::this_thread::yield()) {
                // Read before the queue is drained. If no producer was left at this point, an
                // empty queue is final; reading it after the drain could miss values pushed in
                // between.
                more = producing > 0;
                for (int value = 0; queue.pop(value);)
                    taken[thread - kProducers].push_back(value);
            }
        });

        std::vector<int> all;
        for (std::vector<int>& values : taken) {
            // A consumer sees each producer's values in the order of their pushing.
            std::stable_sort(values.begin(), values.end(), [&](int a, int b) { return a / each < b / each; });
            // The sort groups by producer only and is stable, so values popped in the wrong order,
            // such as 501 before 500, remain so and fail here.
            EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
            all.insert(all.end(), values.begin(), values.end());
        }
        std::sort(all.begin(), all.end());
        std::vector<int> expected(kProducers * each);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(all, expected);
    }
}

TEST(MemPool, TakesAMessageBackEmptyWithItsLastHandle)
{
    // Holding these handles empties the pool, so the next message has to be new and is the only
    // one that can come back.
    std::vector<std::shared_ptr<DiagMessage>> others;
    while (MemPool::GetPoolSize() > 0)
        others.push_back(MemPool::GetDiagMsg());

    std::shared_ptr<DiagMessage> handle = MemPool::GetDiagMsg();
    const DiagMessage* message = handle.get();
    handle->MutableExtension(DnnRuntimeMessage::ForwardPropagate)->set_id(1);
    EXPECT_EQ(MemPool::GetNumInUse(), others.size() + 1);
    handle.reset();
    // Deleting a null pointer must change neither count.
    MemPool::MsgDeleter(nullptr);
    EXPECT_EQ(MemPool::GetNumInUse(), others.size());
    EXPECT_EQ(MemPool::GetPoolSize(), 1u);

    handle = MemPool::GetDiagMsg();
    // The same address shows reuse, and a size of 0 shows that the extension set above was
    // cleared.
    EXPECT_EQ(handle.get(), message);
    EXPECT_EQ(handle->ByteSizeLong(), 0u);
}

TEST(MemPool, GivesAMessageToOneThreadAtATime)
{
    RunOnThreads(6, [](int thread) {
        for (int i = 0; i < 2000; ++i) {
            const auto message = MemPool::GetDiagMsg();
            // A failed ASSERT returns only from this thread's body; the other threads go on.
            ASSERT_FALSE(message->has_header());
            message->mutable_header()->set_sequencenumber(thread);
            if (i % 64 == 0)
                std::this_thread::yield();
            ASSERT_EQ(message->header().sequencenumber(), static_cast<uint64_t>(thread));
        }
    });
    EXPECT_EQ(MemPool::GetNumInUse(), 0u);
}

// Handles taken on one thread are dropped on another, as the writer's queue does with them. Draining the pool at the
// end shows each message once: none went missing and none was pooled twice.
TEST(MemPool, LosesAndDuplicatesNoMessageHandedBetweenThreads)
{
    constexpr int kTakers = 3;
    constexpr int kDroppers = 3;
    constexpr int kEach = 3000;
    lfqueue::lfqueue<std::shared_ptr<DiagMessage>> handed(1);
    std::atomic<int> taking{kTakers};
    std::vector<const DiagMessage*> seen[kTakers];
    RunOnThreads(kTakers + kDroppers, [&](int thread) {
        if (thread < kTakers) {
            for (int i = 0; i < kEach; ++i) {
                const auto message = MemPool::GetDiagMsg();
                EXPECT_FALSE(message->has_header());
                message->mutable_header()->set_sequencenumber(i);
                seen[thread].push_back(message.get());
                // The queue gets a second handle while the local one lives until the end of the
                // iteration, so the last handle may be dropped on either thread.
                handed.push(message);
            }
            --taking;
            return;
        }
        for (bool more = true; more; std::this_thread::yield()) {
            more = taking > 0;
            for (std::shared_ptr<DiagMessage> message; handed.pop(message);)
                message.reset();
        }
    });
    EXPECT_EQ(MemPool::GetNumInUse(), 0u);

    std::vector<std::shared_ptr<DiagMessage>> drained;
    // The handles are kept, because a dropped message would return to the pool and could be drawn
    // again. The count is read once, as each draw lowers it.
    for (uint64_t pooled = MemPool::GetPoolSize(); pooled > 0; --pooled)
        drained.push_back(MemPool::GetDiagMsg());
    std::vector<const DiagMessage*> pool;
    for (const auto& message : drained)
        pool.push_back(message.get());
    std::sort(pool.begin(), pool.end());
    EXPECT_EQ(std::adjacent_find(pool.begin(), pool.end()), pool.end()) << "a message was pooled twice";
    for (const std::vector<const DiagMessage*>& messages : seen) {
        // The pool may also hold messages from earlier tests, so the check is for membership and
        // not for equal sets.
        for (const DiagMessage* message : messages)
            ASSERT_TRUE(std::binary_search(pool.begin(), pool.end(), message)) << "a message went missing";
    }
    EXPECT_EQ(MemPool::GetNumInUse(), drained.size());
}

// Built before the pool, and so destroyed after it.
struct LateHolder {
    // Does nothing without a message, which is the case in the test program itself. In the child
    // process it drops the last handle after the pool is gone and reports through the exit code
    // whether both counts read 0.
    ~LateHolder()
    {
        if (!message)
            return;
        message.reset();
        _exit(MemPool::GetPoolSize() == 0 && MemPool::GetNumInUse() == 0 ? 0 : 1);
    }
    std::shared_ptr<DiagMessage> message;
};
// Lower priorities are constructed earlier, and 101 is the lowest that is not reserved for the
// implementation. Destruction runs in reverse.
[[gnu::init_priority(101)]] LateHolder lateHolder;

TEST(MemPoolDeathTest, AHandleMayOutliveThePool)
{
    const auto exitWithAHandle = [] {
        lateHolder.message = MemPool::GetDiagMsg();
        // std::exit runs the static destructors, where the holder replaces the code 2 by 0 or 1. A
        // code of 2 would mean that its check never ran.
        std::exit(2);
    };
    EXPECT_EXIT(exitWithAHandle(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace DiagLog
