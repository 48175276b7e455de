// Writes diagnostic messages to rotating log files, on a thread of its own.
#pragma once

#include "Infrastructure/Logging/DiagLog/IDiagLog.h"
#include "Infrastructure/Logging/DiagLog/LockFreeQueue.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

namespace google::protobuf {
class MessageLite;
namespace io {
class FileOutputStream;
}
} // namespace google::protobuf

namespace DiagLog {

class DiagMessage;

// A log file is a DiagLogFileHeader and then DiagMessage records, each preceded by its length as a varint.
// Any thread may call logData(); everything else is for the thread that owns the writer.
class Writer : public vtu::DiagLog::IDiagLog {
public:
    static constexpr const char* DIAG_SENTINEL_SUFFIX = ".sentinel";

    // Throws std::invalid_argument for options that setOptions() refuses.
    explicit Writer(const vtu::DiagLog::Options& options);
    ~Writer() override;

    bool setOptions(const vtu::DiagLog::Options& options) override;
    vtu::DiagLog::Options getOptions() override { return m_Options; }
    bool setDiagLogMask(const std::string& mask) override;
    bool setDiagLogMask(const vtu::DlSystem::String& mask) override;

    // False when the directory or the file cannot be made. Throws std::runtime_error when no file can be chosen or
    // its header cannot be written. Either way the writer stays stopped.
    bool start() override;
    // Returns once every accepted record is written.
    bool stop() override;

    // An accepted record belongs to the writer, which sets its header. A stopped writer accepts only its very first
    // record, and keeps it for the next start.
    bool logData(const std::shared_ptr<DiagMessage>& record);

    bool setLogPath(const std::string& directory, const std::string& name);
    // The area mask filters no record.
    void filterMessage(const std::shared_ptr<DiagMessage>&) {}
    uint32_t getNewLogId(const uint32_t& id) const;

private:
    static constexpr std::array<std::string_view, 2> m_DiagLogAreas = {"DNN_RUNTIME", "SCENE_DETECT"};
    static constexpr std::array<std::string_view, 2> m_DiagLogAreaLevels = {"OFF", "ON"};
    // Keeps two writers from rearranging files at the same time.
    static inline std::mutex m_mtxSymlinkAndFileLock;

    // A descriptor, or -1. Never follows a link: whoever can write to the directory could aim one at any file.
    static int OpenForWriting(const std::string& path, int flags);

    // Rotates, and returns the path of the file to write.
    std::string updateSymlink();
    bool openLogFile();
    bool writeFileHeader();
    bool writeMessage(google::protobuf::MessageLite& message);
    void addDiagMsgHeader(const std::shared_ptr<DiagMessage>& record);
    void writeThread();
    void drainQueue();

    // Changed only under m_QueueMutex, so that no record is accepted after the last drain.
    std::atomic<bool> m_IsLogging{false};
    bool m_QueuedOnce = false;
    bool m_CheckQ = false;

    std::string m_LogFilePath;
    std::string m_LogDirectory;

    // These three belong to the writer thread while it runs.
    uint64_t m_SequenceNumber = 0;
    std::unique_ptr<google::protobuf::io::FileOutputStream> m_OutputStream;
    bool m_LossReported = false;

    lfqueue::lfqueue<std::shared_ptr<DiagMessage>> m_Queue;
    std::thread m_WriterThread;
    std::condition_variable m_QueueCondition;
    std::mutex m_QueueMutex;
    // Serialises start() and stop(); taken before m_QueueMutex.
    std::mutex m_StateMutex;

    vtu::DiagLog::Options m_Options;
    std::map<std::string, bool> m_AreaMask;
};

} // namespace DiagLog
