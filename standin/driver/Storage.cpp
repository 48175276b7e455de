/*
 * Allocates memory between two guards and finds out whether something wrote over them. A storage
 * registers with its context's watch when built and leaves it when destroyed; the watch compares
 * the guards then, and also when a check follows a launch. A break found during destruction is
 * remembered until the next check can report it.
 */
#include "Storage.h"

#include "Backend.h"
#include "Call.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace standin::driver {
namespace {

// Both patterns are NaN as a half and, doubled, as a float.
constexpr uint16_t kFreshPattern = 0x7FFF;
// Differs from the fresh pattern, so that fresh memory copied over a guard still shows.
constexpr uint16_t kGuardPattern = 0x7FED;
// A multiple of the alignment, so the data behind the front guard is aligned as well.
constexpr size_t kGuardSize = 2 * kMemoryAlignment;

constexpr auto kGuard = [] {
    std::array<uint16_t, kGuardSize / sizeof(uint16_t)> guard{};
    for (uint16_t& word : guard)
        word = kGuardPattern;
    return guard;
}();

} // namespace

void Watch::AddQueue(cl_command_queue poclQueue)
{
    const std::lock_guard lock(m_Mutex);
    m_Queues.insert(poclQueue);
}

void Watch::RemoveQueue(cl_command_queue poclQueue)
{
    const std::lock_guard lock(m_Mutex);
    // Once the queue is erased, RemoveStorage no longer waits for it, so its kernels must have
    // finished by then.
    Pocl().clFinish(poclQueue);
    m_Queues.erase(poclQueue);
}

void Watch::AddStorage(Storage& storage)
{
    const std::lock_guard lock(m_Mutex);
    m_Storages.insert(&storage);
}

void Watch::RemoveStorage(Storage& storage)
{
    const std::lock_guard lock(m_Mutex);
    for (cl_command_queue queue : m_Queues)
        Pocl().clFinish(queue);
    CheckGuards(storage);
    m_Storages.erase(&storage);
}

const char* Watch::KeepName(const std::string& kernelName)
{
    const std::lock_guard lock(m_Mutex);
    // Set nodes do not move and no name is erased, so the pointer is valid as long as the watch.
    return m_Names.insert(kernelName).first->c_str();
}

void Watch::CheckForStrayWrites()
{
    const std::lock_guard lock(m_Mutex);
    if (m_Launched.exchange(false)) {
        for (Storage* storage : m_Storages)
            CheckGuards(*storage);
    }
    const char* kernel = m_ImageFault.exchange(nullptr);
    if (kernel)
        std::fprintf(stderr, "OpenCL stand-in: %s wrote outside an image, or to an image of another type\n", kernel);
    // The exchange stands first so that it runs even when a kernel fault is present. Otherwise the
    // broken guard would stay noted and fail the next check too.
    Require(!std::exchange(m_GuardBroken, false) && !kernel, CL_OUT_OF_RESOURCES);
}

void Watch::CheckGuards(Storage& storage)
{
    if (storage.RepairGuards()) {
        std::fprintf(stderr, "OpenCL stand-in: something wrote outside a buffer of %zu bytes\n", storage.Size());
        m_GuardBroken = true;
    }
}

Storage::Storage(std::shared_ptr<Watch> watch, size_t size) : m_Watch(std::move(watch)), m_Size(size)
{
    void* allocation = nullptr;
    Require(posix_memalign(&allocation, kMemoryAlignment, size + 2 * kGuardSize) == 0,
            CL_MEM_OBJECT_ALLOCATION_FAILURE);
    m_Allocation.reset(allocation);
    m_Data = static_cast<std::byte*>(allocation) + kGuardSize;
    // An odd size rounds up: 5 bytes take 3 words, and the sixth byte falls into the rear guard.
    // The guards are therefore written after the fill.
    std::fill_n(reinterpret_cast<uint16_t*>(m_Data), (size + 1) / sizeof(uint16_t), kFreshPattern);
    for (std::byte* guard : {m_Data - kGuardSize, m_Data + m_Size})
        std::memcpy(guard, kGuard.data(), kGuardSize);
    // Registered last, because another thread's check may compare the guards from here on.
    m_Watch->AddStorage(*this);
}

Storage::Storage(std::shared_ptr<Watch> watch, size_t size, void* hostMemory)
    : m_Watch(std::move(watch)), m_Data(static_cast<std::byte*>(hostMemory)), m_Size(size)
{}

Storage::~Storage()
{
    // Must come before the allocation is freed, as it waits for the queues and reads the guards.
    // Host memory was never registered; for it only the wait has an effect.
    m_Watch->RemoveStorage(*this);
}

bool Storage::RepairGuards()
{
    if (!m_Allocation)
        return false;
    bool broken = false;
    // Both guards are restored, so one stray write is not reported again by later checks.
    for (std::byte* guard : {m_Data - kGuardSize, m_Data + m_Size}) {
        if (std::memcmp(guard, kGuard.data(), kGuardSize) != 0) {
            std::memcpy(guard, kGuard.data(), kGuardSize);
            broken = true;
        }
    }
    return broken;
}

} // namespace standin::driver
