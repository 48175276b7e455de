// How the writer and the readers give up: with a standard exception, whose text is logged first.
#pragma once

#include "Infrastructure/Logging/Log.h"

#include <stdexcept>
#include <string>

namespace DiagLog {

template <typename Exception = std::runtime_error>
[[noreturn]] void LogAndThrow(const std::string& text)
{
    DEBUG_LOG(DIAGLOG, ERROR, "%s", text.c_str());
    throw Exception(text);
}

} // namespace DiagLog
