/*
 * Decides which messages reach the debug log, and sets that log up and takes it down. Each area
 * has a threshold for user messages, another for developer messages and a switch for traces;
 * AllowPosting() checks a message against them, and DEBUG_LOG asks it before using the formatter.
 * Initialization creates the formatter, then applies the option levels, the option mask and the
 * environment's mask, so a later source overrides an earlier one. Shutdown() is registered to run
 * at exit.
 */
#include "Infrastructure/Logging/Logger.h"

#include "Infrastructure/Logging/Log.h"

#include <sys/system_properties.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <mutex>
#include <sstream>

namespace DebugLog {

// Defined here so that it is constructed before, and so destroyed after, Shutdown is registered to run at exit.
std::unique_ptr<MessageFormat> Formatter;

namespace {

// An area's number is its index here, which the lookups in both directions rely on.
constexpr std::array kAreaNames = {
#define DEBUGLOG_NAME(name) #name,
    DEBUGLOG_AREAS(DEBUGLOG_NAME)
#undef DEBUGLOG_NAME
};

// Must keep the order of Levels, because an index is cast to a level and back: INFO, at index 4,
// has to be level 4.
constexpr std::array kLevelNames = {"TRACE",      "DEBUG3",     "DEBUG2",       "DEBUG1",    "INFO",
                                    "WARN",       "ERROR",      "USER_VERBOSE", "USER_INFO", "USER_WARN",
                                    "USER_ERROR", "USER_FATAL", "DISABLED",     "INVALID"};

// Compared as plain text, not as a pattern: "DNN.*" matches no area.
constexpr char kAllAreas[] = ".*";
constexpr size_t kPropertyBufferSize = 92;

struct AreaSettings {
    Levels userLevel = USER_INFO;
    Levels developerLevel = INFO;
    bool trace = false;
};

std::array<AreaSettings, kAreaNames.size()> g_Settings;
bool g_Initialized = false;

template <typename Value>
int SetInAreas(const std::string& areas, Value AreaSettings::*field, Value value)
{
    // A name that matches no area changes nothing, and the answer is still 0.
    for (size_t area = 0; area < kAreaNames.size(); ++area) {
        if (areas.empty() || areas == kAllAreas || areas == kAreaNames[area])
            g_Settings[area].*field = value;
    }
    return 0;
}

void DoInit(const Options& options, bool toStderr)
{
    // A host may create its accelerators on several threads, and the second must not replace the first's formatter.
    static std::mutex mutex;
    const std::lock_guard lock(mutex);
    // The first set-up wins; of a later call's options only quietReinitialization is looked at.
    if (g_Initialized) {
        if (!options.quietReinitialization)
            DEBUG_LOG(DEBUGLOG, WARN, "Debug log was already initialized.\n");
        return;
    }

    g_Settings.fill({});
    Formatter = std::make_unique<MessageFormat>(MessageWriter(options.name, toStderr));
    // Raised only once the formatter exists, since AllowPosting() may now answer true. The
    // warnings below depend on both.
    g_Initialized = true;
    std::atexit(Logger::Shutdown);

    if (Logger::SetUserLogLevel(kAllAreas, options.userLevel) != 0)
        DEBUG_LOG(DEBUGLOG, WARN, "Invalid user log level specified.");
    if (Logger::SetDevLogLevel(kAllAreas, options.developerLevel) != 0)
        DEBUG_LOG(DEBUGLOG, WARN, "Invalid developer log level specified.");
    if (Logger::SetLogLevels(options.logMask) != 0)
        DEBUG_LOG(DEBUGLOG, WARN, "Invalid log mask specified.");
    if (Logger::SetEnvironmentLogMask() != 0)
        DEBUG_LOG(DEBUGLOG, WARN, "Invalid environment log mask!");
    DEBUG_LOG(DEBUGLOG, INFO, "Logging started.");
}

} // namespace

int Logger::Initialize(const Options& options)
{
    DoInit(options, false);
    return 0;
}

int Logger::InitializeStderr(const Options& options)
{
    DoInit(options, true);
    return 0;
}

void Logger::Shutdown()
{
    DEBUG_LOG(DEBUGLOG, INFO, "Logging shutdown.");
    // The reverse of the order in DoInit(): messages are refused before the formatter goes, so a
    // later DEBUG_LOG does not reach a null pointer.
    g_Initialized = false;
    Formatter.reset();
}

bool Logger::AllowPosting()
{
    return g_Initialized;
}

bool Logger::AllowPosting(unsigned area, Levels level)
{
    // The area is checked first because it indexes g_Settings below.
    if (area >= g_Settings.size() || !g_Initialized)
        return false;
    if (IsDeveloperLevel(level))
        return g_Settings[area].developerLevel <= level;
    // The setting is the lowest level that passes: USER_WARN lets USER_ERROR through and holds
    // USER_INFO back.
    if (IsUserLevel(level))
        return g_Settings[area].userLevel <= level;
    return level == TRACE && g_Settings[area].trace;
}

int Logger::SetUserLogLevel(const std::string& areas, Levels level)
{
    return IsUserLevel(level) ? SetInAreas(areas, &AreaSettings::userLevel, level) : -1;
}

int Logger::SetDevLogLevel(const std::string& areas, Levels level)
{
    // DISABLED is no level to post at but is a valid threshold: it ranks above the developer
    // levels and so silences them.
    if (!IsDeveloperLevel(level) && level != DISABLED)
        return -1;
    // The threshold never drops below DEBUG1, so DEBUG2 and DEBUG3 messages do not pass, whatever
    // is asked for.
    return SetInAreas(areas, &AreaSettings::developerLevel, std::max(level, DEBUG1));
}

int Logger::SetTrace(const std::string& areas, bool on)
{
    // An empty name means every area for the two thresholds, but is refused for traces.
    return areas.empty() ? -1 : SetInAreas(areas, &AreaSettings::trace, on);
}

int Logger::SetLogLevels(const std::string& mask)
{
    std::string packed;
    std::copy_if(mask.begin(), mask.end(), std::back_inserter(packed),
                 [](unsigned char c) { return !std::isspace(c); });

    std::istringstream entries(packed);
    // "DIAGLOG = DEBUG, .*=USER_WARN" arrives here without its spaces and gives two entries:
    // DEBUG1 as DIAGLOG's developer threshold, then USER_WARN as the user threshold of every area.
    for (std::string entry; std::getline(entries, entry, ',');) {
        const size_t equals = entry.find('=');
        const std::string areas = entry.substr(0, equals);
        const Levels level = LevelNameToLevelEnum(equals == std::string::npos ? entry : entry.substr(equals + 1));
        // Entries before the bad one have already taken effect; those after it are not read. An
        // empty entry counts as bad.
        if (level == INVALID)
            return -1;
        if (level == TRACE)
            SetTrace(areas, true);
        else if (IsUserLevel(level))
            SetUserLogLevel(areas, level);
        else
            SetDevLogLevel(areas, level);
    }
    return 0;
}

int Logger::SetEnvironmentLogMask()
{
    // A variable that is set but empty still counts: it changes no level, and the system property
    // is not consulted.
    if (const char* mask = std::getenv("CINDRA_DEBUGLOG_LOGMASK"))
        return SetLogLevels(mask);
    char mask[kPropertyBufferSize] = {};
    // The call returns the length of the value, so an unset or empty property leaves the levels
    // alone.
    return __system_property_get("cindra.debuglog.logmask", mask) > 0 ? SetLogLevels(mask) : 0;
}

Levels Logger::LevelNameToLevelEnum(const std::string& name)
{
    if (name == "DEBUG")
        return DEBUG1;
    const auto found = std::find(kLevelNames.begin(), kLevelNames.end(), name);
    return found == kLevelNames.end() ? INVALID : static_cast<Levels>(found - kLevelNames.begin());
}

const char* Logger::LevelEnumToLevelName(Levels level)
{
    // A value beyond the table is shown as INVALID.
    return kLevelNames[std::min(level, INVALID)];
}

const char* Logger::AreaName(unsigned area)
{
    return area < kAreaNames.size() ? kAreaNames[area] : nullptr;
}

unsigned Logger::GetAreaIndexFromName(const std::string& name)
{
    const std::string prefix = "LA_";
    // "LA_DIAGLOG" and "DIAGLOG" find the same area; an unknown name falls back to DEFAULT.
    const std::string bare = name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
    const auto found = std::find(kAreaNames.begin(), kAreaNames.end(), bare);
    return found == kAreaNames.end() ? DEFAULT : static_cast<Areas>(found - kAreaNames.begin());
}

Options& Logger::GetSharedOptions()
{
    // One object for the whole process, built on the first call. Initialize() sees only the
    // options passed to it.
    static Options options;
    return options;
}

const std::string& Logger::GetLogFileDirectory()
{
    static const std::string none;
    return none;
}

void Logger::Abort()
{
    // std::abort() runs no exit handlers, so Shutdown() will not be called and pending output has
    // to be flushed here.
    Flush(10000);
    std::abort();
}

} // namespace DebugLog
