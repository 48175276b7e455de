#include "Infrastructure/Logging/Log.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <thread>

namespace DebugLog {
namespace {

using standin::android::TakeLog;
using testing::EndsWith;
using testing::HasSubstr;
using testing::MatchesRegex;

TEST(Logger, MasksDecideWhatPasses)
{
    // result is what SetLogLevels() returns. An empty element in the middle stops the parsing with
    // -1, but what stood before it stays in force: SVM is limited to errors and DIAGLOG is not.
    // Area names are case-sensitive, and an unknown one is ignored without an error.
    const struct {
        const char* mask;
        int result;
        unsigned area;
        Levels level;
        bool passes;
    } cases[] = {
        {"", 0, DIAGLOG, INFO, true},
        {"", 0, DIAGLOG, DEBUG1, false},
        {"", 0, VELTO_GPU + 1, ERROR, false},
        {"", 0, DIAGLOG, DISABLED, false},
        {".*=DISABLED", 0, DIAGLOG, ERROR, false},
        {".*=DISABLED", 0, DIAGLOG, USER_INFO, true},
        {".*=USER_ERROR", 0, DIAGLOG, USER_WARN, false},
        {".*=DEBUG3", 0, DIAGLOG, DEBUG1, true},
        {".*=DEBUG3", 0, DIAGLOG, DEBUG2, false},
        {" .* = DEBUG , VELTO_GPU = ERROR ,", 0, VELTO_GPU, WARN, false},
        {" .* = DEBUG , VELTO_GPU = ERROR ,", 0, OPENCL_SHIM, DEBUG1, true},
        {"SVM=ERROR,,DIAGLOG=ERROR", -1, SVM, INFO, false},
        {"SVM=ERROR,,DIAGLOG=ERROR", -1, DIAGLOG, INFO, true},
        {"svm=ERROR", 0, SVM, INFO, true},
        {"SVM=TRACE", 0, SVM, TRACE, true},
        {"SVM=TRACE", 0, DIAGLOG, TRACE, false},
    };
    for (const auto& c : cases) {
        // A new logger for each case, so that no mask carries over to the next.
        const test::LogCapture log("");
        EXPECT_EQ(Logger::SetLogLevels(c.mask), c.result) << c.mask;
        EXPECT_EQ(Logger::AllowPosting(c.area, c.level), c.passes) << c.mask << ' ' << c.area << ' ' << c.level;
    }
    EXPECT_FALSE(Logger::AllowPosting(DIAGLOG, ERROR)) << "after shutdown";
}

TEST(Logger, VariableOverridesPropertyWhichOverridesOptions)
{
    // Every call initialises the logger again and thereby reads the variable and the property
    // anew. The options disable everything, so DEBUG1 passes only if another source overrides
    // them.
    const auto debugPasses = [] {
        const test::LogCapture log(".*=DISABLED");
        return Logger::AllowPosting(SVM, DEBUG1);
    };
    standin::android::SetProperty("cindra.debuglog.logmask", "SVM=DEBUG1");
    EXPECT_TRUE(debugPasses());
    setenv("CINDRA_DEBUGLOG_LOGMASK", "", 1);
    EXPECT_FALSE(debugPasses());
    standin::android::SetProperty("cindra.debuglog.logmask", "");
    setenv("CINDRA_DEBUGLOG_LOGMASK", "SVM=DEBUG1", 1);
    EXPECT_TRUE(debugPasses());
    // The environment belongs to the whole process and would otherwise affect later tests.
    unsetenv("CINDRA_DEBUGLOG_LOGMASK");
}

TEST(Logger, OnlyTheFirstInitialisationCounts)
{
    test::LogCapture log;
    Logger::Initialize({});
    EXPECT_THAT(log.Take(), HasSubstr("Debug log was already initialized.\n"));
    // The second initialisation had default options, but the level set by the capture still
    // applies.
    EXPECT_TRUE(Logger::AllowPosting(SVM, DEBUG1));
}

TEST(Logger, ThreadsThatComeTogetherStartItOnce)
{
    Options options;
    // Without this, the seven threads that come too late would each add a line about the repeated
    // initialisation.
    options.quietReinitialization = true;
    TakeLog();
    std::thread threads[8];
    for (std::thread& thread : threads) {
        thread = std::thread([&] {
            Logger::Initialize(options);
            DEBUG_LOG(SVM, ERROR, "posted");
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    const auto lines = TakeLog();
    Logger::Shutdown();

    // One start line and eight posts. It must come first: no thread may post before the start is
    // complete.
    ASSERT_EQ(lines.size(), 1 + std::size(threads));
    EXPECT_THAT(lines[0].text, EndsWith("Logging started."));
}

TEST(MessageFormat, LineGoesToTheAndroidLogAndStandardError)
{
    Logger::InitializeStderr({});
    TakeLog();
    testing::internal::CaptureStderr();
    // The path is reduced to its file name, and a std::string is accepted for %s.
    AndroidLogPrint(DNN_RUNTIME, WARN, 7, "a/b.cpp", "%s %d", std::string("text"), 3);
    DEBUG_LOG(SVM, USER_FATAL, "user");
    const std::string errors = testing::internal::GetCapturedStderr();
    const auto lines = TakeLog();
    Logger::Shutdown();

    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].tag, "VELTO-DebugLog");
    // The priorities are Android's own: 5 is a warning and 7 is fatal.
    EXPECT_EQ(lines[0].priority, 5);
    EXPECT_THAT(lines[0].text, MatchesRegex(R"(..:..:..\.[0-9]+ \[WARN:DNN_RUNTIME\] \(b\.cpp:7\) text 3)"));
    EXPECT_EQ(lines[1].priority, 7);
    EXPECT_THAT(lines[1].text, EndsWith(" [USER_FATAL:SVM] user"));
    EXPECT_EQ(errors, lines[0].text + '\n' + lines[1].text + '\n');
}

TEST(MessageFormat, LongTextIsCutOrSplit)
{
    const test::LogCapture log;
    const std::string text(5000, 'x');
    // Formatted text is cut to one line and reported as false, while plain text is split over two
    // lines and reported as true. The area past the last one writes nothing, which makes three
    // lines in all.
    EXPECT_FALSE(Formatter->formatPrintf(INFO, SVM, 0, nullptr, "%s", text.c_str()));
    EXPECT_TRUE(Formatter->formatPlain(INFO, SVM, 0, nullptr, text.data(), text.size()));
    EXPECT_FALSE(Formatter->formatPlain(INFO, VELTO_GPU + 1, 0, nullptr, text.data(), text.size()));

    const auto lines = TakeLog();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text.size(), 4075u);
    const std::string pieces = lines[1].text + lines[2].text;
    // The line prefixes contain no x, so the count proves that the split loses and repeats
    // nothing.
    EXPECT_EQ(std::count(pieces.begin(), pieces.end(), 'x'), 5000);
}

TEST(MessageFormat, HexDumpAndTrace)
{
    test::LogCapture log("SVM=TRACE");
    {
        const Trace trace(SVM, "f", "g.cpp", 3);
        // The 20 bytes fill one row of 16 and leave 4 for a second row, whose offset 016 is
        // decimal. The 12 missing bytes take three columns each, which with the gap of two gives
        // 38 spaces. The blank, the newline and the byte \xff all print as dots.
        Formatter->formatHexDump(INFO, SVM, 0, nullptr, "0123456789abcdefA \n\xff", 20, "title");
    }
    const auto lines = TakeLog();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_THAT(lines[0].text, EndsWith("[TRACE:SVM] calling f in file \"g.cpp\" on line 3"));
    EXPECT_THAT(lines[1].text, EndsWith("(<?>:0) title"));
    EXPECT_THAT(lines[2].text,
                EndsWith("66   0123456789abcdef\n\t016: 41 20 0a ff " + std::string(38, ' ') + "A...\n"));
    EXPECT_THAT(lines[3].text, HasSubstr("leaving f"));
}

} // namespace
} // namespace DebugLog
