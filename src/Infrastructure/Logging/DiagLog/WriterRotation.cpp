// The writer's choice of a file. The log "run.pb" is kept in run_0.pb, run_1.pb and so on, and run.pb is a link to the
// current one. Where links cannot be made, run.pb is the current file itself, and run.sentinel holds the number under
// which it will be archived.
#include "Infrastructure/Logging/DiagLog/Failure.h"
#include "Infrastructure/Logging/DiagLog/Writer.h"
#include "core/PAL.h"
#include "core/Text.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <tuple>

namespace DiagLog {
namespace {

using PAL::FileOp;

constexpr mode_t kFileMode = 0666;
// Far more than a number needs.
constexpr size_t kSentinelReadLimit = 256;

std::optional<std::string> ReadLink(const std::string& path)
{
    std::array<char, PATH_MAX> target{};
    const ssize_t length = readlink(path.c_str(), target.data(), target.size());
    if (length <= 0)
        return std::nullopt;
    return std::string(target.data(), static_cast<size_t>(length));
}

// The number after the last "_" that is not part of the extension.
std::optional<uint32_t> IdOfNumberedName(std::string name, const std::string& dottedExtension)
{
    if (Text::EndsWith(name, dottedExtension))
        name.resize(name.size() - dottedExtension.size());
    const size_t separator = name.rfind('_');
    if (separator == std::string::npos || separator + 1 == name.size())
        return std::nullopt;
    return Text::FromString<uint32_t>(name.substr(separator + 1));
}

std::optional<uint32_t> ReadSentinel(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (file < 0)
        return std::nullopt;
    std::array<char, kSentinelReadLimit + 1> bytes{};
    std::ignore = TEMP_FAILURE_RETRY(read(file, bytes.data(), kSentinelReadLimit));
    close(file);
    return Text::FromString<uint32_t>(std::string(bytes.data(), std::strcspn(bytes.data(), "\n")));
}

} // namespace

int Writer::OpenForWriting(const std::string& path, int flags)
{
    return open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | flags, kFileMode);
}

uint32_t Writer::getNewLogId(const uint32_t& id) const
{
    const uint32_t next = m_Options.replace ? id + 1 : id;
    return next < m_Options.rotationCount ? next : 0;
}

std::string Writer::updateSymlink()
{
    const std::lock_guard lock(m_mtxSymlinkAndFileLock);

    FileOp::FilenamePartsType parts;
    if (!FileOp::GetFileInfo(m_LogFilePath, parts))
        LogAndThrow("Failed to get log file name!");
    const std::string extension = '.' + parts.extension;
    const auto numberedName = [&](uint32_t id) { return parts.name + '_' + std::to_string(id) + extension; };
    const auto numberedFile = [&](uint32_t id) { return PAL::Path::Combine(m_LogDirectory, numberedName(id)); };
    const std::string sentinel = PAL::Path::Combine(m_LogDirectory, parts.name + DIAG_SENTINEL_SUFFIX);

    uint32_t id = 0;
    std::optional<uint32_t> sentinelId;
    if (FileOp::CheckFileExists(m_LogFilePath)) {
        if (const auto target = ReadLink(m_LogFilePath)) {
            if (const auto linkedId = IdOfNumberedName(*target, extension))
                id = getNewLogId(*linkedId);
        } else {
            sentinelId = ReadSentinel(sentinel);
            const std::string archive = numberedFile(sentinelId.value_or(0));
            // A log that is appended to must never be moved over an earlier one.
            if (!m_Options.replace && (sentinelId || FileOp::CheckFileExists(archive)))
                return m_LogFilePath;
            if (!FileOp::Move(m_LogFilePath, archive, true)) {
                const int error = errno;
                LogAndThrow("Couldn't archive logfile " + m_LogFilePath + " as " + archive + ": " +
                            std::strerror(error));
            }
            id = getNewLogId(sentinelId.value_or(0));
        }
    }

    if (!sentinelId) {
        FileOp::Delete(m_LogFilePath);
        const std::string target = numberedName(id);
        if (symlink(target.c_str(), m_LogFilePath.c_str()) == 0)
            return numberedFile(id);
        const int error = errno;
        DEBUG_LOG(DIAGLOG, ERROR, "Couldn't create symlink: %s from filename: %s errno: %s", m_LogFilePath.c_str(),
                  target.c_str(), std::strerror(error));
    }

    if (const int file = OpenForWriting(sentinel, O_TRUNC); file >= 0) {
        dprintf(file, "%u", id);
        close(file);
    }
    return m_LogFilePath;
}

} // namespace DiagLog
