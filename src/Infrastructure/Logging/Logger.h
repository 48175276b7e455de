// The process-wide debug logger: which messages pass, by area and level.
#pragma once

#include <cstdint>
#include <string>

namespace DebugLog {

enum Levels : uint32_t {
    TRACE,
    DEBUG3,
    DEBUG2,
    DEBUG1,
    INFO,
    WARN,
    ERROR,
    USER_VERBOSE,
    USER_INFO,
    USER_WARN,
    USER_ERROR,
    USER_FATAL,
    DISABLED,
    INVALID,
};

constexpr bool IsDeveloperLevel(Levels level)
{
    return level >= DEBUG3 && level <= ERROR;
}

constexpr bool IsUserLevel(Levels level)
{
    return level >= USER_VERBOSE && level <= USER_FATAL;
}

#define DEBUGLOG_AREAS(X)                                                                                              \
    X(DEFAULT)                                                                                                         \
    X(DEBUGLOG)                                                                                                        \
    X(DIAGLOG)                                                                                                         \
    X(DNN_RUNTIME_GPU_SANDBOX)                                                                                         \
    X(DNN_SERIALIZATION)                                                                                               \
    X(DNN_RUNTIME)                                                                                                     \
    X(TORVEX)                                                                                                          \
    X(SVM)                                                                                                             \
    X(MELOR_SENSOR_CAPTURE_APP)                                                                                        \
    X(SEMANTIC_SEGMENTATION)                                                                                           \
    X(OBJECT_DETECTOR)                                                                                                 \
    X(RTCORE)                                                                                                          \
    X(DUNEVA)                                                                                                          \
    X(RKV_OPTIMIZER)                                                                                                   \
    X(MODEL_OPTIMIZER)                                                                                                 \
    X(OPENCL_SHIM)                                                                                                     \
    X(DNN_RUNTIME_DSP)                                                                                                 \
    X(VELTO_GPU)

enum Areas : uint32_t {
#define DEBUGLOG_ENUMERATOR(name) name,
    DEBUGLOG_AREAS(DEBUGLOG_ENUMERATOR)
#undef DEBUGLOG_ENUMERATOR
};

// The fields about files are carried for the caller; this logger writes none.
struct Options {
    Levels userLevel = USER_INFO;
    Levels developerLevel = INFO;
    std::string logMask;
    std::string fileDirectory = "dbglogs";
    std::string name = "DebugLog";
    std::string fileSuffix;
    bool replaceFile = false;
    uint64_t fileSizeLimit = 0x40000000;
    uint32_t fileCountLimit = 20;
    bool rotateFiles = true;
    bool quietReinitialization = false;
};

// Posting takes no lock: a thread may post once it has initialised the logger, which several may do at once. Change
// levels and shut down only while no other thread posts.
class Logger {
public:
    Logger() = delete;

    // Only the first initialisation counts, until Shutdown. Both return 0.
    static int Initialize(const Options& options);
    static int InitializeStderr(const Options& options);
    static void Shutdown();

    static bool AllowPosting();
    static bool AllowPosting(unsigned area, Levels level);

    // An area text is an area's name, or ".*" or nothing for all. These return 0, or -1 for a rejected argument.
    static int SetUserLogLevel(const std::string& areas, Levels level);
    static int SetDevLogLevel(const std::string& areas, Levels level);
    static int SetTrace(const std::string& areas, bool on);

    // Applies a mask such as ".*=DEBUG1,OPENCL_SHIM=ERROR" from left to right, up to the first bad entry.
    static int SetLogLevels(const std::string& mask);
    static int SetEnvironmentLogMask();

    static Levels LevelNameToLevelEnum(const std::string& name);
    static const char* LevelEnumToLevelName(Levels level);
    static const char* AreaName(unsigned area);
    static unsigned GetAreaIndexFromName(const std::string& name);

    static Options& GetSharedOptions();
    static const std::string& GetLogFileDirectory();

    // Lines are written as they are posted, so there is nothing to flush or redirect.
    static bool Flush(unsigned /*timeout*/) { return true; }
    static int RegisterOutputRedirection(int /*descriptor*/) { return -1; }
    static int UnregisterOutputRedirection() { return -1; }

    [[noreturn]] static void Abort();
};

} // namespace DebugLog
