// Turns the debug log on for a scope and hands out what was posted.
#pragma once

#include "Infrastructure/Logging/Logger.h"

#include <standin/Android.h>

#include <string>

namespace test {

class LogCapture {
public:
    explicit LogCapture(const std::string& mask = ".*=DEBUG1")
    {
        DebugLog::Options options;
        options.logMask = mask;
        DebugLog::Logger::Shutdown();
        DebugLog::Logger::Initialize(options);
        standin::android::TakeLog();
    }
    ~LogCapture() { DebugLog::Logger::Shutdown(); }

    // The lines posted since the last call, each ended by a newline.
    std::string Take()
    {
        std::string text;
        for (const auto& line : standin::android::TakeLog())
            text += line.text + '\n';
        return text;
    }
};

} // namespace test
