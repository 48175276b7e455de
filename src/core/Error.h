// The runtime's exception, and the one way to raise it.
#pragma once

#include "core/ErrorCode.h"

#include <exception>
#include <sstream>
#include <string>

namespace DlSystem {

using vtu::DlSystem::ErrorCode;

constexpr ErrorCode UInt32ToEnum(unsigned number)
{
    return static_cast<ErrorCode>(number);
}

// Records the calling thread's last error. An openclError of 0 means none.
void SetLastError(ErrorCode code, unsigned line, const char* extra, int openclError = 0);

// Constructing one logs it and makes it the thread's last error.
class RuntimeException : public std::exception {
public:
    RuntimeException(ErrorCode code, unsigned line, const char* message = "");
    RuntimeException(ErrorCode code, unsigned line, const char* message, int openclError);

    const char* what() const noexcept override { return m_Message; }
    ErrorCode GetErrorCode() const { return m_Code; }

private:
    void Record(unsigned line, const char* message, int openclError);

    char m_Message[1024];
    ErrorCode m_Code;
};

// An error code and the line of the call that it was passed to.
struct ErrorSite {
    ErrorSite(ErrorCode code, unsigned line = __builtin_LINE()) : code(code), line(line) {}

    ErrorCode code;
    unsigned line;
};

// The pieces as a stream prints them, with nothing between.
template <typename... Pieces>
std::string JoinText(const Pieces&... pieces)
{
    std::ostringstream text;
    ((text << pieces), ...);
    return text.str();
}

// Raise(ErrorCode::GpuBufferNotFound, "Input tensor ", index, " missing")
template <typename... Pieces>
[[noreturn, gnu::cold, gnu::noinline]] void Raise(ErrorSite site, const Pieces&... pieces)
{
    throw RuntimeException(site.code, site.line, JoinText(pieces...).c_str());
}

} // namespace DlSystem
