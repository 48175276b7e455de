// Turns a message into one line and writes it to the Android log and, if asked, to standard error.
#pragma once

#include "Infrastructure/Logging/Logger.h"

#include <cstdarg>
#include <memory>
#include <string>

namespace DebugLog {

// A line under construction in the caller's storage, always NUL-terminated. Appends return whether all fitted.
class FormatBuffer {
public:
    FormatBuffer(char* storage, size_t capacity);

    bool printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    bool vPrintf(const char* format, va_list arguments) __attribute__((format(printf, 2, 0)));
    bool vPrintf(char character);
    bool vPrintf(const char* text, size_t length);

    // Cuts the line back to an earlier length.
    void truncate(size_t length);

    size_t length() const { return m_Capacity - 1 - m_Room; }
    size_t room() const { return m_Room; }
    const char* text() const { return m_Storage; }

private:
    size_t m_Capacity;
    size_t m_Room;
    char* m_Storage;
};

class MessageWriter {
public:
    MessageWriter(const std::string& name, bool toStderr) : m_Tag("VELTO-" + name), m_ToStderr(toStderr) {}

    int writeLogMessage(Levels level, const char* text) const;

private:
    std::string m_Tag;
    bool m_ToStderr;
};

// Keeps no state between calls, so any thread may format. An area without a name gives false and no line.
class MessageFormat {
public:
    explicit MessageFormat(MessageWriter writer) : m_Writer(std::move(writer)) {}

    // Returns false for a message that was cut; it is written all the same.
    bool formatPrintf(Levels level, int area, size_t line, const char* file, const char* format, ...) const;
    bool formatPlain(Levels level, int area, size_t line, const char* file, const char* text, size_t length) const;
    bool formatHexDump(Levels level, int area, size_t line, const char* file, const void* data, size_t length,
                       const char* title) const;
    static bool formatPrefix(FormatBuffer& buffer, Levels level, const char* areaName, size_t line, const char* file);

private:
    MessageWriter m_Writer;
};

// Empty unless the logger is initialised.
extern std::unique_ptr<MessageFormat> Formatter;

} // namespace DebugLog
