/*
 * Keeps Android log lines and system properties in memory, so that tests can read what was logged
 * and choose what a property lookup returns. Lines from __android_log_write gather until TakeLog
 * empties them, and __system_property_get reads what SetProperty stored. One mutex guards both
 * stores, so the functions may be called from several threads.
 */
#include <android/log.h>
#include <standin/Android.h>
#include <sys/system_properties.h>

#include <deque>
#include <map>
#include <mutex>

namespace standin::android {
namespace {

constexpr size_t kLinesKept = 4096;
constexpr size_t kLongestPropertyValue = 91;

struct State {
    std::mutex mutex;
    std::deque<LogLine> log;
    std::map<std::string, std::string> properties;
};

// Never destroyed: the plug-in still logs from its exit handlers.
State& GetState()
{
    static auto* state = new State;
    return *state;
}

} // namespace

std::vector<LogLine> TakeLog()
{
    State& state = GetState();
    const std::lock_guard lock(state.mutex);
    std::vector<LogLine> lines(state.log.begin(), state.log.end());
    state.log.clear();
    return lines;
}

void SetProperty(const std::string& name, const std::string& value)
{
    State& state = GetState();
    const std::lock_guard lock(state.mutex);
    state.properties[name] = value;
}

} // namespace standin::android

using namespace standin::android;

int __android_log_write(int priority, const char* tag, const char* text)
{
    State& state = GetState();
    const std::lock_guard lock(state.mutex);
    // The oldest line goes before the new one is added, so the log never exceeds kLinesKept.
    if (state.log.size() == kLinesKept)
        state.log.pop_front();
    state.log.push_back({priority, tag, text});
    return 1;
}

int __system_property_get(const char* name, char* value)
{
    State& state = GetState();
    const std::lock_guard lock(state.mutex);
    const auto found = state.properties.find(name);
    // Copying stops at 91 characters, which leaves the last of the buffer's 92 bytes for the
    // terminator. A longer value is cut, and the cut length is returned.
    const size_t length = found == state.properties.end() ? 0 : found->second.copy(value, kLongestPropertyValue);
    value[length] = '\0';
    return static_cast<int>(length);
}
