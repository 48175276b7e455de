/*
 * Takes records from any thread and writes them to a log file on one thread of its own. start()
 * opens the file, gives an empty one its header and launches the thread; logData() queues a record
 * and wakes the thread, which stamps each record, writes it behind its length and flushes once the
 * queue is empty. stop() lets a last drain finish, joins the thread and closes the file. The queue
 * mutex guards the flags that steer the thread's loop, and setOptions() works only while the
 * writer is stopped.
 */
#include "Infrastructure/Logging/DiagLog/Writer.h"

#include "Infrastructure/Logging/DiagLog/DiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/Failure.h"
#include "Infrastructure/Logging/DiagLog/Utils.h"
#include "core/PAL.h"
#include "core/Text.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <tuple>
#include <utility>

namespace DiagLog {
namespace {

namespace io = google::protobuf::io;

constexpr float kSecondsPerMicrosecond = 1e-6F;
constexpr uint32_t kVersionMajor = 1;
constexpr uint32_t kVersionMinor = 0;
constexpr uint32_t kVersionTeeny = 0;

bool CheckFileName(const std::string& name)
{
    if (!PAL::FileOp::GetFileName(name).empty())
        return true;
    DEBUG_LOG(DIAGLOG, ERROR, "No diaglog filename provided!");
    return false;
}

template <typename Words>
bool Contains(const Words& words, const std::string& word)
{
    return std::find(words.begin(), words.end(), word) != words.end();
}

} // namespace

Writer::Writer(const vtu::DiagLog::Options& options)
{
    // setOptions() skips the path when name and directory equal the defaults, so it is set here in
    // any case.
    if (!Writer::setOptions(options) || !setLogPath(options.directory, options.name))
        LogAndThrow<std::invalid_argument>("Invalid options!");
}

Writer::~Writer()
{
    // The thread uses the members, so it must end before they go; destroying a std::thread that is
    // still joinable would also terminate the process.
    Writer::stop();
}

bool Writer::setOptions(const vtu::DiagLog::Options& options)
{
    if (m_IsLogging) {
        DEBUG_LOG(DIAGLOG, ERROR, "Can't set diag log options while logging, call Stop() first.");
        return false;
    }
    if (!CheckFileName(options.name))
        return false;
    if (options.rotationCount == 0) {
        DEBUG_LOG(DIAGLOG, ERROR, "Log rotation count must be > 0!");
        return false;
    }
    // The last check, because a mask that passes takes effect.
    if (options.mask != m_Options.mask && !setDiagLogMask(options.mask))
        return false;

    // Compares with the old options, so it has to come before the assignment below.
    if (options.name != m_Options.name || options.directory != m_Options.directory)
        setLogPath(options.directory, options.name);
    m_Options = options;
    return true;
}

bool Writer::setLogPath(const std::string& directory, const std::string& name)
{
    if (!CheckFileName(name))
        return false;
    m_LogDirectory = directory;
    m_LogFilePath = PAL::Path::Combine(directory, PAL::FileOp::GetFileName(name));
    return true;
}

bool Writer::setDiagLogMask(const std::string& mask)
{
    const std::vector<std::string> items = Text::Split(mask, ',', true, true);
    if (items.empty())
        return false;
    // Counts items, not distinct areas: two settings for one area pass and the later one wins, but
    // three are refused.
    if (items.size() > m_DiagLogAreas.size()) {
        DEBUG_LOG(DIAGLOG, ERROR, "Specified %zu diag areas, but only %zu exist!", items.size(), m_DiagLogAreas.size());
        return false;
    }

    // Edited as a copy, so a bad item leaves the current mask untouched. Areas the new mask does
    // not name keep their setting.
    std::map<std::string, bool> areaMask = m_AreaMask;
    for (const std::string& item : items) {
        const std::vector<std::string> pieces = Text::Split(item, '=', true, true);
        if (pieces.size() != 2) {
            DEBUG_LOG(DIAGLOG, ERROR, "Invalid area setting. Format should be: AREA=ON or AREA=OFF");
            return false;
        }
        const std::string area = Text::ToUpper(pieces[0]);
        const std::string level = Text::ToUpper(pieces[1]);
        if (!Contains(m_DiagLogAreas, area) || !Contains(m_DiagLogAreaLevels, level)) {
            DEBUG_LOG(DIAGLOG, ERROR, "Invalid area:level %s:%s", pieces[0].c_str(), pieces[1].c_str());
            return false;
        }
        // The level is known to be OFF or ON here, so "dnn_runtime=on" stores true for
        // DNN_RUNTIME.
        areaMask[area] = level == "ON";
    }
    m_AreaMask = std::move(areaMask);
    m_Options.mask = mask;
    return true;
}

bool Writer::setDiagLogMask(const vtu::DlSystem::String& mask)
{
    // A std::string must not be built from a null pointer, so null is refused first.
    return mask.c_str() != nullptr && setDiagLogMask(std::string(mask.c_str()));
}

bool Writer::start()
{
    const std::lock_guard stateLock(m_StateMutex);
    // A repeated start succeeds without rotating the file again.
    if (m_IsLogging)
        return true;
    if (!PAL::Directory::MakePath(m_LogDirectory)) {
        DEBUG_LOG(DIAGLOG, ERROR, "Couldn't create invalid diaglog path: %s", m_LogDirectory.c_str());
        return false;
    }

    try {
        if (!openLogFile())
            return false;
        // The thread waits for this lock, and no record is accepted unless the thread has come to be.
        const std::lock_guard queueLock(m_QueueMutex);
        m_WriterThread = std::thread(&Writer::writeThread, this);
        // A record accepted before the start is not written at once: it waits for the next
        // wake-up, from logData() or stop().
        m_CheckQ = false;
        m_IsLogging = true;
    } catch (...) {
        // Reached when the header cannot be written or the thread cannot be created. m_IsLogging
        // is still false, and dropping the stream closes the file.
        m_OutputStream.reset();
        throw;
    }
    return true;
}

bool Writer::stop()
{
    const std::lock_guard stateLock(m_StateMutex);
    if (!m_IsLogging)
        return true;

    DEBUG_LOG(DIAGLOG, DEBUG1, "[DiagWriter] StopLogging: Trying to get the lock");
    {
        const std::lock_guard queueLock(m_QueueMutex);
        // Set together with the cleared m_IsLogging, this keeps the loop condition true for one
        // more pass, which drains what was accepted before the stop.
        m_CheckQ = true;
        m_IsLogging = false;
        m_QueueCondition.notify_one();
        DEBUG_LOG(DIAGLOG, DEBUG1, "[DiagWriter] StopLogging: Notified log queue consumer");
    }
    DEBUG_LOG(DIAGLOG, DEBUG1, "[DiagWriter] Join() starting.");
    // The queue lock must be free by now: the thread needs it to leave its wait, so joining while
    // holding it would never return.
    m_WriterThread.join();
    // Each drain ends with a flush, so there is nothing left to write.
    m_OutputStream.reset();
    DEBUG_LOG(DIAGLOG, DEBUG1, "[DiagWriter] StopLogging done: IsLogging: %d", m_IsLogging.load());
    return true;
}

bool Writer::logData(const std::shared_ptr<DiagMessage>& record)
{
    const std::lock_guard queueLock(m_QueueMutex);
    // m_QueuedOnce is never cleared, so after the first accepted record m_IsLogging alone decides.
    if (!record || (m_QueuedOnce && !m_IsLogging))
        return false;
    m_Queue.push(record);
    m_QueuedOnce = true;
    m_CheckQ = true;
    m_QueueCondition.notify_one();
    return true;
}

bool Writer::openLogFile()
{
    const std::string path = updateSymlink();
    const int file = OpenForWriting(path, m_Options.replace ? O_TRUNC : O_APPEND);
    if (file < 0) {
        // Saved at once, because the logging call may change errno.
        const int error = errno;
        DEBUG_LOG(DIAGLOG, ERROR, "Error creating logfile [%s]: %s", path.c_str(), std::strerror(error));
        return false;
    }
    m_OutputStream = std::make_unique<io::FileOutputStream>(file);
    // From here the stream owns the descriptor, and resetting m_OutputStream closes the file.
    m_OutputStream->SetCloseOnDelete(true);
    m_LossReported = false;

    // The offset of the end is the file's size. Only an empty file gets a header, so a log that is
    // appended to keeps the one it has.
    if (lseek(file, 0, SEEK_END) == 0 && !writeFileHeader()) {
        // Records appended behind a piece of a header could never be read.
        std::ignore = ftruncate(file, 0);
        throw std::runtime_error("Failed to write file header!");
    }
    return true;
}

bool Writer::writeFileHeader()
{
    using namespace std::chrono;

    DiagLogFileHeader header;
    // One tick is a microsecond: a difference of 2500000 between timestamps is 2.5 seconds.
    header.set_timescale(kSecondsPerMicrosecond);
    const auto wallTime = duration_cast<microseconds>(system_clock::now().time_since_epoch());
    header.set_epochtime(static_cast<uint64_t>(wallTime.count()));
    // Read right after the wall clock to tie the two together: a record stamped 7000000 under a
    // header stamped 5000000 was written two seconds after epochtime.
    header.set_timestamp(Utils::GetTimeStampInUs());

    Version& version = *header.mutable_versiondata();
    version.set_major(kVersionMajor);
    version.set_minor(kVersionMinor);
    version.set_teeny(kVersionTeeny);
    version.set_build("");
    // Flushed now, so that a full disk, for example, fails start() instead of the first drain.
    return writeMessage(header) && m_OutputStream->Flush();
}

bool Writer::writeMessage(google::protobuf::MessageLite& message)
{
    // This call also caches the sizes that SerializeWithCachedSizes() uses below, so the message
    // must not change in between.
    const size_t size = message.ByteSizeLong();
    if (size > INT_MAX)
        return false;
    io::CodedOutputStream output(m_OutputStream.get());
    // The prefix grows with the size: 100 takes one byte, 300 takes two, 0xAC 0x02.
    output.WriteVarint32(static_cast<uint32_t>(size));
    message.SerializeWithCachedSizes(&output);
    return !output.HadError();
}

void Writer::addDiagMsgHeader(const std::shared_ptr<DiagMessage>& record)
{
    DiagLogRecordHeader& header = *record->mutable_header();
    // The time of writing, not of the logData() call, so it includes the wait in the queue.
    header.set_timestamp(Utils::GetTimeStampInUs());
    // Numbers follow the order of the queue and run on across stop() and start().
    header.set_sequencenumber(m_SequenceNumber++);
}

void Writer::writeThread()
{
    DEBUG_LOG(DIAGLOG, DEBUG1, "[DiagWriter] Starting writer thread");
    std::unique_lock queueLock(m_QueueMutex);
    while (m_IsLogging || m_CheckQ) {
        // The predicate catches a wake-up sent before the wait began and ignores spurious ones.
        m_QueueCondition.wait(queueLock, [this] { return m_CheckQ; });
        m_CheckQ = false;
        // Runs with the queue lock held: logData() blocks meanwhile, and no record can slip in
        // between the drain and the loop's test.
        drainQueue();
    }
    DEBUG_LOG(DIAGLOG, DEBUG1, "[DiagWriter] log writer thread terminating: IsLogging: %d CheckQ: %d",
              m_IsLogging.load(), m_CheckQ);
}

void Writer::drainQueue()
{
    bool written = true;
    for (std::shared_ptr<DiagMessage> record; m_Queue.pop(record);) {
        addDiagMsgHeader(record);
        // The operator does not short-circuit, so the remaining records are still popped and tried
        // after a failure.
        written &= writeMessage(*record);
    }
    written &= m_OutputStream->Flush();

    // A stream that has failed stays failed, so one line speaks for the rest of the file.
    if (!written && !std::exchange(m_LossReported, true))
        DEBUG_LOG(DIAGLOG, ERROR, "Failed to write records to logfile [%s]: %s", m_LogFilePath.c_str(),
                  std::strerror(m_OutputStream->GetErrno()));
}

} // namespace DiagLog
