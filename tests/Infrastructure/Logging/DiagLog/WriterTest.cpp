/*
 * Runs the log writer against a real directory and checks the files it leaves: names, links,
 * sentinels and the records inside. The DiagWriter fixture offers RunOnce(), which is one complete
 * writer session, and Listing(), which turns the directory into a map that a test can compare in
 * one step. Two failures are simulated: a wrapped symlink() that refuses to make links, and a file
 * size limit that makes writes fail. The last test starts and stops one writer while four threads
 * log to it.
 */
#include "Infrastructure/Logging/DiagLog/Writer.h"

#include "Infrastructure/Logging/DiagLog/LogFolder.h"
#include "Infrastructure/Logging/DiagLog/MemPool.h"
#include "Infrastructure/Logging/DiagLog/TestDiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/Utils.h"
#include "support/LogCapture.h"

#include <sys/resource.h>

#include <csignal>

namespace {
// Shared by all tests in the process; the fixture's destructor sets it back to true.
bool linksAvailable = true;
}

// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" int __real_symlink(const char* target, const char* path);
// Takes the place of symlink() through the linker's wrap option, which also supplies the __real_
// name. errno is set beforehand for the refused case; a real call that fails overwrites it.
extern "C" int __wrap_symlink(const char* target, const char* path)
{
    errno = EPERM;
    return linksAvailable ? __real_symlink(target, path) : -1;
}
// NOLINTEND(bugprone-reserved-identifier)

namespace DiagLog {
namespace {

namespace fs = std::filesystem;
using testing::HasSubstr;
using vtu::DiagLog::Options;

// The value sits in the Simple extension, where Listing() looks for it.
std::shared_ptr<DiagMessage> Record(int64_t value)
{
    auto record = MemPool::GetDiagMsg();
    record->MutableExtension(TestMessage::Simple)->set_value(value);
    return record;
}

// Within its scope, a write beyond that size fails as on a full disk.
class FileSizeLimit {
public:
    // Lowers only the soft limit and keeps the hard one, since an unprivileged process could not
    // raise a hard limit again in the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &m_Before);
        const rlimit limit{bytes, m_Before.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Lifts the limit before the signal gets its old handler back, so no write can meet the limit
    // with the default action in force.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &m_Before);
        std::signal(SIGXFSZ, m_Handler);
    }

private:
    rlimit m_Before{};
    // By default SIGXFSZ ends the process; when ignored, the write fails with an error instead.
    // Member initialisers run before the constructor's body, so the signal is already ignored when
    // the limit takes effect.
    void (*m_Handler)(int) = std::signal(SIGXFSZ, SIG_IGN);
};

class DiagWriter : public LogFolder {
protected:
    using Files = std::map<std::string, std::string>;

    ~DiagWriter() override { linksAvailable = true; }

    // One life of a writer, which logs the value.
    void RunOnce(int64_t value)
    {
        // There is no stop() here: the end of the scope must bring the record into the file. A
        // failed ASSERT leaves only this helper, not the test that called it.
        Writer writer(m_Options);
        ASSERT_TRUE(writer.start());
        EXPECT_TRUE(writer.logData(Record(value)));
    }

    // A link's target, a sentinel's text, and the values in a log.
    Files Listing() const
    {
        Files files;
        for (const auto& entry : fs::directory_iterator(m_Options.directory)) {
            const std::string name = entry.path().filename();
            // Creates the map entry at once, so a log without records is listed with an empty text
            // instead of being left out.
            std::string& text = files[name];
            // Links are checked first. Otherwise the link to the current log would be read as a
            // log itself, and its values would be listed twice.
            if (entry.is_symlink())
                text = "-> " + fs::read_symlink(entry).string();
            else if (entry.path().extension() == ".sentinel")
                text = Content(name);
            else
                for (const DiagMessage& record : Records(name))
                    text += std::to_string(record.GetExtension(TestMessage::Simple).value());
        }
        return files;
    }
};

TEST_F(DiagWriter, RefusedOptionsChangeNothing)
{
    const std::string other = Path("other");
    const struct {
        Options options;
        const char* line;
    } cases[] = {
        {{"SCENE_DETECT=ON", other, "logs/"}, "No diaglog filename provided!"},
        {{"SCENE_DETECT=ON", other, "x", 0}, "Log rotation count must be > 0!"},
        {{"DNN_RUNTIME=ON,SCENE_DETECT=ON,DNN_RUNTIME=OFF", other}, "Specified 3 diag areas, but only 2 exist!"},
        {{"DNN_RUNTIME", other}, "Invalid area setting. Format should be: AREA=ON or AREA=OFF"},
        {{"SCENE_DETECT=ON, dnn_runtime=maybe", other}, "Invalid area:level dnn_runtime:maybe"},
        {{"GPU=ON", other}, "Invalid area:level GPU:ON"},
        {{",", other}, ""},
    };
    // Blanks, mixed case and an empty element between commas are all accepted in a mask.
    m_Options.mask = " dnn_runtime = on,,Scene_Detect=OFF";
    test::LogCapture log;
    Writer writer(m_Options);
    for (const auto& c : cases) {
        EXPECT_FALSE(writer.setOptions(c.options)) << c.line;
        EXPECT_THAT(log.Take(), HasSubstr(c.line));
        EXPECT_EQ(writer.getOptions().mask, m_Options.mask);
        // The constructor rejects the same options by throwing, and the Take() after it drops what
        // it logged so that the next case starts with an empty capture.
        EXPECT_THROW(Writer{c.options}, std::invalid_argument);
        log.Take();
    }

    ASSERT_TRUE(writer.start());
    // While the writer runs, new options are refused even if they are valid, but the mask alone
    // may change.
    EXPECT_FALSE(writer.setOptions({m_Options.mask, other}));
    EXPECT_TRUE(writer.setDiagLogMask(vtu::DlSystem::String("DNN_RUNTIME=OFF")));
    writer.stop();
    // `other` lies in the listed directory, so it would appear here if a refused call had created
    // it.
    EXPECT_EQ(Listing(), (Files{{"run.pb", "-> run_0.pb"}, {"run_0.pb", ""}}));

    // Once stopped, the writer takes new options. It creates both missing directories, drops the
    // directory part of "ignored/x" and names the file "x_0." because there is no extension.
    ASSERT_TRUE(writer.setOptions({"DNN_RUNTIME=OFF", other + "/below", "ignored/x"}) && writer.start());
    EXPECT_TRUE(fs::exists(other + "/below/x_0."));
}

TEST_F(DiagWriter, WritesTheHeaderAndNumbersRecordsAcrossRestarts)
{
    // Without replacement every start appends to the same file, which is why 5, 6 and 7 all end up
    // in run_0.pb.
    m_Options.replace = false;
    const uint64_t before = Utils::GetTimeStampInUs();
    Writer writer(m_Options);
    EXPECT_FALSE(writer.logData(nullptr));
    // Before its first start the writer holds one record and refuses a second. The held 5 is
    // written once it starts; after a stop nothing is held.
    EXPECT_TRUE(writer.logData(Record(5)));
    EXPECT_FALSE(writer.logData(Record(0)));
    for (const int value : {6, 7}) {
        ASSERT_TRUE(writer.start() && writer.start());
        EXPECT_TRUE(writer.logData(Record(value)));
        EXPECT_TRUE(writer.stop() && writer.stop());
        EXPECT_FALSE(writer.logData(Record(0)));
    }
    EXPECT_EQ(Listing()["run_0.pb"], "567");

    const std::string bytes = Content("run.pb");
    // Compares raw bytes, because reading back through the same protobuf code would not notice a
    // changed encoding.
    EXPECT_EQ(bytes.substr(1, 5), "\x0D\xBD\x37\x86\x35");
    // The length is given explicitly since the literal contains zero bytes.
    EXPECT_THAT(bytes, HasSubstr(std::string("\x22\x08\x08\x01\x10\x00\x18\x00\x22\x00", 10)));
    EXPECT_THAT(bytes, testing::EndsWith("\x10\x02\xD2\x05\x02\x08\x07"));

    const DiagLogFileHeader header = RecordReader(Path("run.pb")).GetFileHeader();
    // Microseconds become seconds here, and the clock may differ by ten minutes.
    EXPECT_NEAR(header.epochtime() / 1e6, static_cast<double>(std::time(nullptr)), 600);
    EXPECT_GE(header.timestamp(), before);
    // Record 5 was handed over before the start, yet its time must not lie before that of the
    // header.
    EXPECT_GE(Records("run.pb").at(0).header().timestamp(), header.timestamp());
}

TEST_F(DiagWriter, RotationDestroysOnlyTheFileThatIsReplaced)
{
    // With three slots, runs 1 to 5 go to 0, 1, 2, 0 and 1, so 4 and 5 replace 1 and 2. Without
    // links the newest log keeps the plain name and the older ones move to the slots. The sentinel
    // holds the next slot: after run 5 it is 1, as 4 has just gone to slot 0.
    const struct {
        const char* name;
        bool replace;
        bool links;
        Files afterFiveRuns;
    } cases[] = {
        {"a_b", true, true, {{"a_b", "-> a_b_1."}, {"a_b_0.", "4"}, {"a_b_1.", "5"}, {"a_b_2.", "3"}}},
        {"a.b_c", true, true, {{"a.b_c", "-> a_1.b_c"}, {"a_0.b_c", "4"}, {"a_1.b_c", "5"}, {"a_2.b_c", "3"}}},
        {".b", true, true, {{".b", "-> _1.b"}, {"_0.b", "4"}, {"_1.b", "5"}, {"_2.b", "3"}}},
        {"a.b", false, true, {{"a.b", "-> a_0.b"}, {"a_0.b", "12345"}}},
        {"a.b", true, false, {{"a.b", "5"}, {"a.sentinel", "1"}, {"a_0.b", "4"}, {"a_1.b", "2"}, {"a_2.b", "3"}}},
        {"a.b", false, false, {{"a.b", "12345"}, {"a.sentinel", "0"}}},
    };
    for (const auto& c : cases) {
        fs::remove_all(m_Options.directory);
        m_Options = {"", m_Options.directory, c.name, 3, c.replace};
        linksAvailable = c.links;
        for (int run = 1; run <= 5; ++run)
            RunOnce(run);
        EXPECT_EQ(Listing(), c.afterFiveRuns);
    }
}

TEST_F(DiagWriter, APlainLogWithoutSentinelIsArchivedButNeverLost)
{
    linksAvailable = false;
    RunOnce(1);
    linksAvailable = true;
    fs::remove(Path("run.sentinel"));

    // A directory occupies the archive's name, so the start must fail. The 1 in the listing below
    // shows that the old log survived this.
    fs::create_directory(Path("run_0.pb"));
    EXPECT_THAT([&] { Writer(m_Options).start(); }, FailsWith("Couldn't archive logfile"));
    fs::remove(Path("run_0.pb"));
    RunOnce(2);
    EXPECT_EQ(Listing(), (Files{{"run.pb", "-> run_1.pb"}, {"run_0.pb", "1"}, {"run_1.pb", "2"}}));

    // Renaming replaces the link itself, so run.pb is a plain log again and has no sentinel.
    // Without replacement it is appended to: "2" becomes "23".
    fs::rename(Path("run_1.pb"), Path("run.pb"));
    m_Options.replace = false;
    RunOnce(3);
    EXPECT_EQ(Listing(), (Files{{"run.pb", "23"}, {"run_0.pb", "1"}}));

    Put("run.sentinel", "x\n1");
    EXPECT_THAT([&] { Writer(m_Options).start(); }, FailsWith("couldn't convert: x"));
}

TEST_F(DiagWriter, WritesThroughNoPlantedLink)
{
    const std::string victim = Put("victim", "precious");
    // Links already stand at the names of the first log and of the sentinel. The writer has to
    // fail or replace them, and the file they point to must keep its content, with and without
    // link support.
    fs::create_symlink(victim, Path("run_0.pb"));
    fs::create_symlink(victim, Path("run.sentinel"));
    test::LogCapture log;
    EXPECT_FALSE(Writer(m_Options).start());
    EXPECT_THAT(log.Take(), HasSubstr("Error creating logfile [" + Path("run_0.pb") + "]"));

    linksAvailable = false;
    RunOnce(1);
    EXPECT_EQ(Content("victim"), "precious");

    // The directory option names a regular file here.
    EXPECT_FALSE(Writer({"", victim}).start());
    EXPECT_THAT(log.Take(), HasSubstr("Couldn't create invalid diaglog path: " + victim));
}

TEST_F(DiagWriter, AFullDiskFailsTheStartOrIsReportedOnce)
{
    test::LogCapture log(".*=ERROR");
    m_Options.replace = false;
    Writer writer(m_Options);
    {
        // Ten bytes are too few for the file header, so start() throws. The same writer must then
        // start normally, and the partial header must not disturb reading.
        const FileSizeLimit limit(10);
        EXPECT_THAT([&] { writer.start(); }, FailsWith("Failed to write file header!"));
    }
    ASSERT_TRUE(writer.start());
    EXPECT_TRUE(Records("run.pb").empty());

    {
        // logData() and stop() still report success when the disk is full; the loss shows only as
        // a single error line, however many records are affected.
        const FileSizeLimit limit(100);
        for (int value = 0; value < 2000; ++value)
            EXPECT_TRUE(writer.logData(Record(value)));
        EXPECT_TRUE(writer.stop());
    }
    const std::string lines = log.Take();
    EXPECT_THAT(lines, HasSubstr("Failed to write records"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), 1);
}

TEST_F(DiagWriter, EveryAcceptedRecordIsWrittenOnceWhileItStartsAndStops)
{
    m_Options.replace = false;
    Writer writer(m_Options);
    std::atomic<bool> done{false};
    std::atomic<size_t> accepted{0};
    std::vector<int64_t> acceptedBy(4);
    std::vector<std::thread> producers;
    const auto producerCount = static_cast<int64_t>(acceptedBy.size());
    for (int64_t producer = 0; producer < producerCount; ++producer) {
        producers.emplace_back([&, producer] {
            for (int64_t& count = acceptedBy[producer]; !done; std::this_thread::yield()) {
                // The value holds both the producer and its count: the third record of producer 2
                // is 2 * 4 + 2 = 10, and 10 % 4 and 10 / 4 give both back. The count advances only
                // on acceptance, so a refused value is offered again and leaves no gap.
                if (writer.logData(Record(count * producerCount + producer))) {
                    ++count;
                    ++accepted;
                }
            }
        });
    }
    for (int cycle = 0; cycle < 100; ++cycle) {
        // A failed start is not asserted, because returning early would destroy threads that were
        // not joined. Otherwise each cycle waits for 20 more accepted records, so that every
        // session has something to write.
        const bool started = writer.start();
        for (const size_t goal = accepted + 20; started && accepted < goal;)
            std::this_thread::yield();
        writer.stop();
    }
    done = true;
    for (std::thread& producer : producers)
        producer.join();

    std::vector<int64_t> writtenBy(acceptedBy.size());
    uint64_t sequence = 0;
    for (const DiagMessage& record : Records("run.pb")) {
        const int64_t value = record.GetExtension(TestMessage::Simple).value();
        // Each producer's records must come in their order without gaps or repeats, and the
        // sequence numbers must run on across all restarts.
        ASSERT_EQ(value / producerCount, writtenBy[value % producerCount]++);
        ASSERT_EQ(record.header().sequencenumber(), sequence++);
    }
    EXPECT_EQ(writtenBy, acceptedBy);
}

} // namespace
} // namespace DiagLog
