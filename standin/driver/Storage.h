// Device memory that shows mistakes: it starts as NaN and has guard bytes on both sides.
#pragma once

#include "DnnRuntime/platform/OpenCLApi.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace standin::driver {

class Storage;

// Looks out for stray writes in one context, and keeps its memory from being freed under a running kernel.
class Watch {
public:
    // Where a kernel that writes outside an image leaves its name.
    using FaultCell = std::atomic<const char*>;

    void AddQueue(cl_command_queue poclQueue);
    void RemoveQueue(cl_command_queue poclQueue);
    void AddStorage(Storage& storage);
    // Waits for the context's queues first.
    void RemoveStorage(Storage& storage);

    const char* KeepName(const std::string& kernelName);
    FaultCell* ImageFault() { return &m_ImageFault; }

    // Fails with CL_OUT_OF_RESOURCES, and says why on standard error, if there was a stray write since the last check.
    // The guards are looked at only after a launch: looking at all of them at every map would take quadratic time.
    void CheckForStrayWrites();
    void NoteLaunch() { m_Launched = true; }

private:
    void CheckGuards(Storage& storage);

    std::mutex m_Mutex;
    std::set<cl_command_queue> m_Queues;
    std::set<Storage*> m_Storages;
    std::set<std::string> m_Names;
    FaultCell m_ImageFault = nullptr;
    std::atomic<bool> m_Launched = false;
    bool m_GuardBroken = false;
};

class Storage {
public:
    Storage(std::shared_ptr<Watch> watch, size_t size);
    // Over the application's own memory, which is left as it is and has no guards.
    Storage(std::shared_ptr<Watch> watch, size_t size, void* hostMemory);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    std::byte* Data() const { return m_Data; }
    size_t Size() const { return m_Size; }

    // Whether the guards had been written to.
    bool RepairGuards();

private:
    std::shared_ptr<Watch> m_Watch;
    std::unique_ptr<void, decltype(&std::free)> m_Allocation{nullptr, &std::free};
    std::byte* m_Data = nullptr;
    size_t m_Size;
};

} // namespace standin::driver
