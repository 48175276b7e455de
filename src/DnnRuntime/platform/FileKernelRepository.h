// The kernel repository: records in memory, which Load ties to a file. It may be used from several threads, and
// processes that share the file take turns by locking it.
#pragma once

#include "DnnRuntime/platform/IKernelRepository.h"

#include <mutex>
#include <unordered_map>

namespace DnnRuntime {

using ScopedLock = std::lock_guard<std::recursive_mutex>;

// The file is a MoraVersion and any number of KernelRecords, each after its length as a varint, and then a length of 0.
class FileKernelRepository : public IKernelRepository {
public:
    struct KernelRecord {
        std::string key;
        std::unique_ptr<uint8_t[]> data;
        size_t size = 0;
        int64_t unixDate = 0;
    };

    // Takes in the file's records where they are newer than those in memory. A missing file is no error. Sync writes to
    // this path from now on, even if loading fails.
    void Load(const std::string& path);

    std::vector<uint8_t> Fetch(const std::string& key) override;
    void Store(const std::string& key, std::unique_ptr<uint8_t[]>&& data, size_t size) override;
    void Sync() override;

    // An empty record, in place of any that the key had.
    KernelRecord* NewKernelRecord(const std::string& key);

private:
    KernelRecord* FindRecord(const std::string& key);

    std::recursive_mutex m_Mutex;
    std::unordered_map<std::string, std::unique_ptr<KernelRecord>> m_Records;
    std::string m_Path;
};

} // namespace DnnRuntime
