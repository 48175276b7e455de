// The process-wide owner of the kernel repository, and of the directory that its file lives in once one is loaded.
#pragma once

#include "DnnRuntime/platform/FileKernelRepository.h"

#include <memory>
#include <string>

namespace DnnRuntime {

// Purge and Destroy take no lock: no other thread may be using the storage while they run.
class MoraStorage {
public:
    static MoraStorage* Get();
    // Drops the storage unsaved; the next Get makes a new one.
    static void Destroy();

    MoraStorage();

    // Forgets the directory and starts an empty repository.
    void Purge() noexcept;

    // Creates the directory if need be and loads the repository from it. False on failure, or if one is already loaded.
    bool Load(const std::string& directory) noexcept;

    // Writes the repository to its file, if it has one. A failure is only logged.
    void Sync();

    // Valid until Purge or Destroy.
    IKernelRepository* GetGpuKernelRepository() { return m_GpuKernelRepository.get(); }

private:
    std::string m_Directory;
    std::unique_ptr<FileKernelRepository> m_GpuKernelRepository;
};

} // namespace DnnRuntime
