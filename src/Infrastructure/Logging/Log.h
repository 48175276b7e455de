// How the rest of the library posts to the debug log.
#pragma once

#include "Infrastructure/Logging/MessageFormat.h"

// DEBUG_LOG(DNN_RUNTIME, ERROR, "%zu tensors", count). The arguments are evaluated only if the message passes.
#define DEBUG_LOG(area, level, ...)                                                                                    \
    do {                                                                                                               \
        static_cast<void>(sizeof(::DebugLog::CheckFormat(__VA_ARGS__)));                                               \
        if (::DebugLog::Logger::AllowPosting(::DebugLog::area, ::DebugLog::level))                                     \
            ::DebugLog::AndroidLogPrint(::DebugLog::area, ::DebugLog::level, 0, nullptr, __VA_ARGS__);                 \
    } while (false)

namespace DebugLog {

// Never called: it makes the compiler check a format against its arguments.
int CheckFormat(const char* format, ...) __attribute__((format(printf, 1, 2)));

template <typename T>
T Fixup(T value)
{
    return value;
}

inline const char* Fixup(const std::string& text)
{
    return text.c_str();
}

// Call only after Logger::AllowPosting has answered true.
template <typename Format, typename... Arguments>
void AndroidLogPrint(int area, Levels level, size_t line, const char* file, const Format& format,
                     const Arguments&... arguments)
{
    Formatter->formatPrintf(level, area, line, file, Fixup(format), Fixup(arguments)...);
}

// Takes the place of a message that is compiled out.
template <typename... Arguments>
void Use(const Arguments&...)
{}

// Posts at TRACE when a scope is entered and left.
class Trace {
public:
    Trace(unsigned area, const char* function, const char* file, unsigned line)
        : m_Area(area), m_Function(function), m_File(file), m_Line(line)
    {
        Post("calling %s in file \"%s\" on line %u");
    }
    ~Trace() { Post("leaving %s in file \"%s\" on line %u"); }

    Trace(const Trace&) = delete;
    Trace& operator=(const Trace&) = delete;

private:
    void Post(const char* format) const noexcept
    {
        if (Logger::AllowPosting(m_Area, TRACE))
            AndroidLogPrint(static_cast<int>(m_Area), TRACE, 0, nullptr, format, m_Function, m_File, m_Line);
    }

    unsigned m_Area;
    std::string m_Function;
    std::string m_File;
    unsigned m_Line;
};

} // namespace DebugLog
