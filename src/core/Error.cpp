/*
 * Turns an error code into one line of text and keeps it for the calling thread. Constructing a
 * RuntimeException logs the message, stores a cut copy in the object and passes that to
 * SetLastError, which looks the code up in a table and formats the record. The two getters at the
 * end read what was stored.
 */
#include "core/Error.h"

#include "Infrastructure/Logging/Log.h"

#include <pthread.h>

#include <cstdio>

namespace DlSystem {
namespace error {

// One pair for each thread, so threads neither lock nor see each other's errors.
thread_local ErrorCode errCode = ErrorCode::None;
thread_local char errStr[2048];

} // namespace error

namespace {

// Indexed by a code's hundreds, less one.
constexpr const char* kComponents[] = {
    "System Configuration", "Dl System",        "Rkv Container",           "Dl Network",
    "Host Runtime",         "CPU Runtime",      "CPU Fixed-point Runtime", "GPU Runtime",
    "DSP Runtime",          "Model Validation", "User-defined Layer",      "Dependent library",
    "Runtime Storage"};

struct ErrorRow {
    ErrorCode code;
    const char* component;
    const char* text;
};

// The table is constexpr, so a number whose hundreds have no component stops the build rather than
// reading past the names.
constexpr ErrorRow kErrors[] = {
#define TAVRIN_ROW(name, number, text) {ErrorCode::name, kComponents[(number) / 100 - 1], text},
    TAVRIN_ERROR_CODES(TAVRIN_ROW)
#undef TAVRIN_ROW
};

ErrorRow LookUp(ErrorCode code)
{
    for (const ErrorRow& row : kErrors) {
        if (row.code == code)
            return row;
    }
    return {code, "MORA", "Undefined error."};
}

template <size_t Capacity>
void CopyCut(char (&target)[Capacity], std::string_view text)
{
    // copy returns how many characters it wrote, at most Capacity - 1, which leaves room for the
    // terminator it does not write.
    target[text.copy(target, Capacity - 1)] = '\0';
}

} // namespace

void SetLastError(ErrorCode code, unsigned line, const char* extra, int openclError)
{
    error::errCode = code;
    const ErrorRow row = LookUp(code);
    std::ostringstream text;
    text << "error_code=" << enumToUInt32(code) << "; error_message=" << row.text;
    if (extra && *extra)
        text << ' ' << extra;
    text << "; error_component=" << row.component << "; line_no=" << line
         << "; thread_id=" << static_cast<int64_t>(pthread_self());
    if (openclError != 0)
        text << "; opencl_error=" << openclError;
    CopyCut(error::errStr, text.str());
}

RuntimeException::RuntimeException(ErrorCode code, unsigned line, const char* message) : m_Code(code)
{
    DEBUG_LOG(DNN_RUNTIME, ERROR, "%d | %s", static_cast<int>(code), message);
    Record(line, message, 0);
}

RuntimeException::RuntimeException(ErrorCode code, unsigned line, const char* message, int openclError) : m_Code(code)
{
    DEBUG_LOG(DNN_RUNTIME, ERROR, "%d | %s | opencl_error=%d", static_cast<int>(code), message, openclError);
    Record(line, message, openclError);
}

void RuntimeException::Record(unsigned line, const char* message, int openclError)
{
    // The message must be copied first, since what follows passes on m_Message.
    CopyCut(m_Message, message);
    SetLastError(m_Code, line, m_Message, openclError);
}

} // namespace DlSystem

// The leading colons matter: within vtu::DlSystem, a plain DlSystem would mean that namespace,
// which has no error namespace.
vtu::DlSystem::ErrorCode vtu::DlSystem::getLastErrorCode()
{
    return ::DlSystem::error::errCode;
}

const char* vtu::DlSystem::getLastErrorString()
{
    return ::DlSystem::error::errStr;
}
