/*
 * Keeps compiled kernels in memory by key and exchanges them with a file that several processes
 * may use. Load remembers the path and merges the file's records into memory, where the newer date
 * wins. Fetch and Store touch memory alone, and Sync writes all records back. The file holds a
 * version message, then the records, each preceded by its length, and a zero length as terminator.
 * A mutex guards the map within the process, and an exclusive file lock guards the file between
 * processes.
 */
#include "DnnRuntime/platform/FileKernelRepository.h"

#include "DnnRuntime/platform/KernelRepo.pb.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"
#include "core/FileDescriptor.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <ctime>
#include <utility>

namespace DnnRuntime {
namespace {

using DlSystem::Raise;
namespace io = google::protobuf::io;

constexpr auto kStorageError = DlSystem::ErrorCode::StorageError;
constexpr int32_t kVersionMajor = 1;
constexpr int32_t kVersionMinor = 0;
constexpr int32_t kVersionTeeny = 0;
// Applies only when Sync creates the file, and the process's umask may narrow it.
constexpr mode_t kFileMode = 0660;

// The lock lasts until the file is closed.
bool Lock(const PAL::FileDescriptor& file)
{
    // Waits until the lock is free and starts again if a signal interrupts the wait. It is
    // exclusive for readers too.
    return TEMP_FAILURE_RETRY(flock(file.Get(), LOCK_EX)) == 0;
}

// The repository file as it is read, one length-delimited message after another.
struct RepositoryReader {
    io::FileInputStream stream;
    int64_t size; // of the whole file
    // Only a reference, so the path must outlive the reader.
    const std::string& path;
};

// False at the terminator. A length that runs past the end of the file is refused before anything is parsed, so that a
// corrupted one allocates nothing, whatever the protobuf library reserves for the fields that a message announces.
bool ReadDelimited(RepositoryReader& file, google::protobuf::MessageLite& message, const char* what)
{
    // Taken before the coded stream exists, since that may read ahead and advance the count.
    const int64_t start = file.stream.ByteCount();
    io::CodedInputStream input(&file.stream);
    uint32_t length = 0;
    if (!input.ReadVarint32(&length))
        Raise(kStorageError, "Could not read ", what, " from kernel repo ", file.path);
    if (length == 0)
        return false;

    // In a file of 1000 bytes, a message starting at 100 with a 2-byte length has 898 bytes left.
    const int64_t left = file.size - start - input.CurrentPosition();
    // The second test keeps the end of the message within the int positions that the coded stream
    // uses.
    const bool plausible = length <= left && length <= static_cast<uint32_t>(INT_MAX - input.CurrentPosition());
    if (plausible)
        input.PushLimit(static_cast<int>(length));
    // Bytes remaining before the limit mean that the message ended early, which counts as
    // corruption just like a missing required field.
    if (!plausible || !message.ParsePartialFromCodedStream(&input) || input.BytesUntilLimit() != 0 ||
        !message.IsInitialized())
        Raise(kStorageError, "Could not parse ", what, " from kernel repo ", file.path);
    return true;
}

// The message must not serialize to zero bytes, because its length would then read as the
// terminator.
bool WriteDelimited(io::ZeroCopyOutputStream& stream, const google::protobuf::MessageLite& message)
{
    io::CodedOutputStream output(&stream);
    output.WriteVarint32(static_cast<uint32_t>(message.ByteSizeLong()));
    return message.SerializeToCodedStream(&output) && !output.HadError();
}

bool WriteTerminator(io::ZeroCopyOutputStream& stream)
{
    io::CodedOutputStream output(&stream);
    output.WriteVarint32(0);
    return !output.HadError();
}

} // namespace

// Records merged before an error is raised stay in memory.
void FileKernelRepository::Load(const std::string& path)
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Loading Kernel Repository from %s", path.c_str());
    const ScopedLock lock(m_Mutex);
    // Set before the file is opened, so that Sync can create a file that does not exist yet.
    m_Path = path;

    const PAL::FileDescriptor file(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.IsOpen()) {
        // Saved at once, before another call can change errno.
        const int error = errno;
        if (error == ENOENT)
            return;
        Raise(kStorageError, "Could not read kernel repository ", path, " errno ", error);
    }
    if (!Lock(file))
        Raise(kStorageError, "Could not acquire file lock for ", path);
    // The size is read under the lock, so no process that honours the lock is still writing.
    struct stat status {};
    if (fstat(file.Get(), &status) != 0)
        Raise(kStorageError, "Could not read kernel repository ", path, " errno ", errno);

    RepositoryReader reader{io::FileInputStream(file.Get()), status.st_size, path};
    kernel_repo::MoraVersion version;
    if (!ReadDelimited(reader, version, "version information"))
        Raise(kStorageError, "Could not read version information from kernel repo ", path);

    kernel_repo::KernelRecord stored;
    while (ReadDelimited(reader, stored, "kernel record")) {
        const KernelRecord* known = FindRecord(stored.key());
        // Equal dates keep the record in memory: against a known date of 200, a stored 200 is
        // skipped and 201 replaces it.
        if (known && known->unixDate >= stored.unix_date())
            continue;
        // The bytes are copied because the next read reuses `stored`.
        auto data = std::make_unique<uint8_t[]>(stored.data().size());
        std::copy(stored.data().begin(), stored.data().end(), data.get());
        *NewKernelRecord(stored.key()) = {stored.key(), std::move(data), stored.data().size(), stored.unix_date()};
    }
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Done loading kernel repository at %s", path.c_str());
}

// Returns a copy, which later calls to Store cannot change. An unknown key gives an empty vector.
std::vector<uint8_t> FileKernelRepository::Fetch(const std::string& key)
{
    const ScopedLock lock(m_Mutex);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Fetching Kernel %s from repository %s", key.c_str(), m_Path.c_str());
    const KernelRecord* record = FindRecord(key);
    if (!record)
        return {};
    std::vector<uint8_t> bytes(record->data.get(), record->data.get() + record->size);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Done fetching Kernel %s from repository %s", key.c_str(), m_Path.c_str());
    return bytes;
}

// Takes ownership of the data and stamps it with the current time in seconds, which Load later
// compares. The file is not touched until Sync.
void FileKernelRepository::Store(const std::string& key, std::unique_ptr<uint8_t[]>&& data, size_t size)
{
    const ScopedLock lock(m_Mutex);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Kernel repository %s storing kernel %s, size %zu", m_Path.c_str(), key.c_str(),
              size);
    KernelRecord* record = FindRecord(key);
    *(record ? record : NewKernelRecord(key)) = {key, std::move(data), size, std::time(nullptr)};
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Kernel repository %s done storing kernel %s", m_Path.c_str(), key.c_str());
}

// Writes from the start of the file, which afterwards lists exactly the records in memory. Without
// a path from Load it does nothing.
void FileKernelRepository::Sync()
{
    const ScopedLock lock(m_Mutex);
    if (m_Path.empty())
        return;
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Syncing kernel repository %s with filesystem", m_Path.c_str());

    // Not truncated, since another process may be reading it until the lock is ours. Readers stop at the terminator.
    PAL::FileDescriptor file(open(m_Path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, kFileMode));
    if (!file.IsOpen())
        Raise(kStorageError, "Could not open kerel repository file ", m_Path, " for writing");
    if (!Lock(file))
        Raise(kStorageError, "Could not acquire file lock on ", m_Path);

    io::FileOutputStream stream(file.Get());
    kernel_repo::MoraVersion version;
    version.set_major(kVersionMajor);
    version.set_minor(kVersionMinor);
    version.set_teeny(kVersionTeeny);
    if (!WriteDelimited(stream, version))
        Raise(kStorageError, "Could not write MORA versions to repository file ", m_Path);

    for (const auto& [key, record] : m_Records) {
        kernel_repo::KernelRecord stored;
        stored.set_key(key);
        stored.mutable_data()->assign(record->data.get(), record->data.get() + record->size);
        stored.set_unix_date(record->unixDate);
        if (!WriteDelimited(stream, stored))
            Raise(kStorageError, "Could not write kernel record to repository file ", m_Path);
    }
    // The order matters: the terminator hides any longer old content, Flush hands buffered bytes
    // to the file, and Close releases the lock last.
    if (!WriteTerminator(stream) || !stream.Flush() || !file.Close())
        Raise(kStorageError, "Could not finish writing repository file ", m_Path);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Done syncing kernel repository %s with filesystem", m_Path.c_str());
}

// Load and Store call this while holding the mutex, so it must allow the same thread to lock it
// again. Replacing a record destroys the old one, and pointers to it become invalid.
FileKernelRepository::KernelRecord* FileKernelRepository::NewKernelRecord(const std::string& key)
{
    const ScopedLock lock(m_Mutex);
    auto record = std::make_unique<KernelRecord>();
    record->key = key;
    return m_Records.insert_or_assign(key, std::move(record)).first->second.get();
}

// The caller must hold the mutex. The map keeps ownership, so the pointer is good only until the
// record is replaced.
FileKernelRepository::KernelRecord* FileKernelRepository::FindRecord(const std::string& key)
{
    const auto found = m_Records.find(key);
    return found == m_Records.end() ? nullptr : found->second.get();
}

} // namespace DnnRuntime
