/*
 * Builds each log line in a fixed buffer on the stack and hands it to the Android log, and to
 * standard error if the writer was made for that. The message calls begin alike: a Line looks up
 * the area's name and puts the prefix into its buffer, and without a name they return before
 * writing. The message is then appended and the buffer's text goes to the writer. What does not
 * fit is cut at the end of the storage.
 */
#include "Infrastructure/Logging/MessageFormat.h"

#include <android/log.h>
#include <sys/time.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace DebugLog {
namespace {

constexpr size_t kHexColumns = 16;

int AndroidPriority(Levels level)
{
    enum Priority { Unknown = 0, Verbose = 2, Debug, Info, Warn, Error, Fatal };
    // Indexed by the level's value, so the entries must follow the order of Levels: DEBUG1 is 3
    // and gives Debug. DISABLED and INVALID lie past the twelve entries and give Unknown.
    constexpr std::array kByLevel = {Verbose, Debug,   Debug, Debug, Info,  Warn,
                                     Error,   Verbose, Info,  Warn,  Error, Fatal};
    return level < kByLevel.size() ? kByLevel[level] : Unknown;
}

// A line on the stack that starts with its prefix.
struct Line {
    Line(Levels level, int area, size_t line, const char* file) : areaName(Logger::AreaName(area))
    {
        if (areaName)
            MessageFormat::formatPrefix(buffer, level, areaName, line, file);
    }

    const char* areaName;
    char storage[4076];
    FormatBuffer buffer{storage, sizeof storage};
};

void AppendHexRow(FormatBuffer& buffer, const unsigned char* bytes, size_t offset, size_t count)
{
    buffer.printf("\t%03d: ", static_cast<int>(offset));
    // Each absent byte of a short last row takes three blanks, so that the text column lines up:
    // 20 bytes give a row of 16 and one of 4 with 36 blanks.
    for (size_t column = 0; column < kHexColumns; ++column) {
        if (column < count)
            buffer.printf("%02x ", bytes[offset + column]);
        else
            buffer.printf("   ");
    }
    buffer.printf("  ");
    for (size_t column = 0; column < count; ++column) {
        const unsigned char byte = bytes[offset + column];
        buffer.vPrintf(byte > ' ' && byte <= '~' ? static_cast<char>(byte) : '.');
    }
    buffer.vPrintf('\n');
}

} // namespace

FormatBuffer::FormatBuffer(char* storage, size_t capacity) : m_Capacity(capacity), m_Room(0), m_Storage(storage)
{
    truncate(0);
}

void FormatBuffer::truncate(size_t length)
{
    // Capacity counts the terminator, so it must be at least 1, and the length at most one less.
    // The appends use this too, to move the end forward.
    m_Room = m_Capacity - 1 - length;
    m_Storage[length] = '\0';
}

bool FormatBuffer::printf(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    const bool fitted = vPrintf(format, arguments);
    va_end(arguments);
    return fitted;
}

bool FormatBuffer::vPrintf(const char* format, va_list arguments)
{
    // The result is the length that the whole text needs: with room for 5 and 8 wanted, 5 are kept
    // and the answer is false. A negative result adds nothing, and the terminator is put back.
    const int wanted = std::vsnprintf(m_Storage + length(), m_Room + 1, format, arguments);
    const size_t written = wanted < 0 ? 0 : std::min<size_t>(wanted, m_Room);
    truncate(length() + written);
    return wanted >= 0 && written == static_cast<size_t>(wanted);
}

bool FormatBuffer::vPrintf(char character)
{
    return character == '\0' || vPrintf(&character, 1);
}

bool FormatBuffer::vPrintf(const char* text, size_t length)
{
    const size_t written = std::min(length, m_Room);
    std::copy_n(text, written, m_Storage + this->length());
    truncate(this->length() + written);
    return written == length;
}

int MessageWriter::writeLogMessage(Levels level, const char* text) const
{
    const int result = __android_log_write(AndroidPriority(level), m_Tag.c_str(), text);
    return m_ToStderr ? std::fprintf(stderr, "%s\n", text) : result;
}

bool MessageFormat::formatPrefix(FormatBuffer& buffer, Levels level, const char* areaName, size_t line,
                                 const char* file)
{
    timeval now{};
    gettimeofday(&now, nullptr);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    buffer.printf("%02d:%02d:%02d.%lld [%s:%s]", local.tm_hour, local.tm_min, local.tm_sec,
                  static_cast<long long>(now.tv_usec), Logger::LevelEnumToLevelName(level), areaName);

    if (IsDeveloperLevel(level)) {
        const char* path = file ? file : "<?>";
        const char* slash = std::strrchr(path, '/');
        buffer.printf(" (%s:%zd)", slash ? slash + 1 : path, line);
    }
    // A part that was cut leaves no room, so this space then fails as well and its result speaks
    // for the whole prefix.
    return buffer.vPrintf(' ');
}

bool MessageFormat::formatPrintf(Levels level, int area, size_t line, const char* file, const char* format, ...) const
{
    Line out(level, area, line, file);
    if (!out.areaName)
        return false;

    va_list arguments;
    va_start(arguments, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral" // checked where it is posted, by DEBUG_LOG
    const bool fitted = out.buffer.vPrintf(format, arguments);
#pragma GCC diagnostic pop
    va_end(arguments);
    m_Writer.writeLogMessage(level, out.buffer.text());
    return fitted;
}

bool MessageFormat::formatPlain(Levels level, int area, size_t line, const char* file, const char* text,
                                size_t length) const
{
    Line out(level, area, line, file);
    const size_t prefixLength = out.buffer.length();
    const size_t room = out.buffer.room();
    if (!out.areaName || room == 0)
        return false;

    // Long text is spread over several lines with the same prefix: 4015 free bytes split 5000 into
    // 4015 and 985. The step is the room left by the prefix alone, and a step of 0 would never
    // end. Empty text writes no line.
    for (size_t offset = 0; offset < length; offset += room) {
        out.buffer.truncate(prefixLength);
        out.buffer.vPrintf(text + offset, std::min(room, length - offset));
        m_Writer.writeLogMessage(level, out.buffer.text());
    }
    return true;
}

bool MessageFormat::formatHexDump(Levels level, int area, size_t line, const char* file, const void* data,
                                  size_t length, const char* title) const
{
    Line out(level, area, line, file);
    if (!out.areaName)
        return false;

    if (title) {
        const size_t prefixLength = out.buffer.length();
        out.buffer.printf("%s", title);
        m_Writer.writeLogMessage(level, out.buffer.text());
        // The prefix stays for the dump, whose rows go out together as one message.
        out.buffer.truncate(prefixLength);
    }
    for (size_t offset = 0; offset < length && out.buffer.room() > 0; offset += kHexColumns)
        AppendHexRow(out.buffer, static_cast<const unsigned char*>(data), offset,
                     std::min(kHexColumns, length - offset));
    m_Writer.writeLogMessage(level, out.buffer.text());
    return true;
}

} // namespace DebugLog
