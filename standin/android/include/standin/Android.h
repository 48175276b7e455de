// Lets tests read the stand-in's log and set its system properties.
#pragma once

#include <string>
#include <vector>

namespace standin::android {

struct LogLine {
    int priority;
    std::string tag;
    std::string text;
};

// Returns the lines written since the last call. Like the real log, the stand-in keeps only the newest.
std::vector<LogLine> TakeLog();

void SetProperty(const std::string& name, const std::string& value);

} // namespace standin::android
