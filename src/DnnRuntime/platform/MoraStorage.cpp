/*
 * Creates the single storage object on first use and guards the loading and saving of its kernel
 * repository. A non-empty m_Directory marks the storage as loaded, so Load succeeds at most once
 * until Purge or Destroy resets that state.
 */
#include "DnnRuntime/platform/MoraStorage.h"

#include "Infrastructure/Logging/Log.h"
#include "core/PAL.h"

#include <exception>
#include <mutex>
#include <utility>

namespace DnnRuntime {
namespace {

constexpr const char* kRepositoryFile = "GpuKernelRepo.pb";

// Not destroyed at exit, when a network of the host's may still be using the repository.
MoraStorage* g_Instance = nullptr;
std::mutex g_InstanceMutex;

} // namespace

MoraStorage* MoraStorage::Get()
{
    // The lock covers both the test and the creation, so threads that race on the first call get
    // the same object.
    const std::lock_guard lock(g_InstanceMutex);
    if (!g_Instance)
        g_Instance = new MoraStorage;
    return g_Instance;
}

void MoraStorage::Destroy()
{
    delete std::exchange(g_Instance, nullptr);
}

// Does what Purge does, but lets a failed allocation reach the caller.
MoraStorage::MoraStorage() : m_GpuKernelRepository(std::make_unique<FileKernelRepository>()) {}

// The old repository is dropped without a Sync. Being noexcept, this ends the process if the new
// repository cannot be allocated.
void MoraStorage::Purge() noexcept
{
    *this = MoraStorage();
}

bool MoraStorage::Load(const std::string& directory) noexcept
{
    static std::mutex loadMutex;
    const std::lock_guard lock(loadMutex);
    if (!m_Directory.empty())
        return false;
    try {
        if (!PAL::Directory::MakePath(directory)) {
            DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Failed to initialize MORA storage at %s", directory.c_str());
            return false;
        }
        m_GpuKernelRepository->Load(directory + "/" + kRepositoryFile);
        // Set only after the repository has loaded, so a failed attempt can be repeated.
        m_Directory = directory;
        return true;
    } catch (...) {
        return false;
    }
}

void MoraStorage::Sync()
{
    try {
        m_GpuKernelRepository->Sync();
    } catch (const std::exception& error) {
        DEBUG_LOG(DNN_RUNTIME, WARN, "Error during Sync: %s", error.what());
    } catch (...) {
        DEBUG_LOG(DNN_RUNTIME, WARN, "Unknown exception - Error during Sync");
    }
}

} // namespace DnnRuntime
