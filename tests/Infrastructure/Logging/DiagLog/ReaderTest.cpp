/*
 * Builds diagnostic logs in memory from protobuf messages, writes them to a file and checks what
 * StringReader makes of them. Samples() is the shared table: each entry pairs a record with the
 * text expected at the private and at the public level, and SampleFile() puts a file header in
 * front of the serialised records. ReadAll() boils a whole read down to one string, a record count
 * followed by the error if one was thrown. The later tests use it to compare malformed, shortened
 * and corrupted files by a single value.
 */
#include "Infrastructure/Logging/DiagLog/LogFolder.h"
#include "Infrastructure/Logging/DiagLog/TestDiagLogTypes.pb.h"

#include <google/protobuf/util/delimited_message_util.h>

#include <sstream>

namespace DiagLog {
namespace {

using namespace std::string_literals;
using DiagReader = LogFolder;

// Gives the message's bytes behind a varint length, which is the framing of both the file header
// and each record in a log.
std::string Delimited(const google::protobuf::MessageLite& message)
{
    std::ostringstream bytes;
    google::protobuf::util::SerializeDelimitedToOstream(message, &bytes);
    return bytes.str();
}

// The rendered text shows start, stop and their difference, so 10 and 25 are expected as "10 25
// 15".
void SetTimes(BasicMetric* metric, uint64_t start, uint64_t stop)
{
    metric->set_starttime(start);
    metric->set_stoptime(stop);
}

void SetVersion(Version* version)
{
    version->set_major(1);
    version->set_minor(2);
    version->set_teeny(3);
    version->set_build("b4");
}

DiagLogFileHeader FileHeader()
{
    DiagLogFileHeader header;
    header.set_timescale(1e-6F);
    // 9 September 2001, 01:46:40 UTC.
    header.set_epochtime(1000000000000005);
    header.set_timestamp(42);
    SetVersion(header.mutable_versiondata());
    return header;
}

// text is the full output for a private reader; publicText is the leading part of it that a public
// reader may see.
struct Sample {
    DiagMessage record;
    std::string text;
    std::string publicText;
};

std::vector<Sample> Samples()
{
    std::vector<Sample> samples;
    // Stamps every record with time 100 and sequence number 3, hence the "100 3" that opens the
    // expected lines. The returned pointer leads into the record just stored. Another add may make
    // the vector reallocate, so each record is filled in completely before the next add.
    const auto add = [&](const auto& extension, const std::string& publicText, const std::string& privateRest = "") {
        DiagMessage record;
        record.mutable_header()->set_timestamp(100);
        record.mutable_header()->set_sequencenumber(3);
        samples.push_back({record, publicText + privateRest, publicText});
        return samples.back().record.MutableExtension(extension);
    };

    // The memory difference is unsigned: 90 - 100 wraps to 2^64 - 10 = 18446744073709551606. The
    // deserialise step has a start time but no stop time, and its line is expected without any
    // numbers.
    auto* create = add(DnnRuntimeMessage::DnnCreate,
                       "100 3 DNN_RUNTIME_CREATE Version=1.2.3.b4 10 25 15 100 90 18446744073709551606\n"
                       "100 3 DNN_RUNTIME_CREATE_LOAD  1 3 2\n"
                       "100 3 DNN_RUNTIME_CREATE_DESERIALIZE_MODEL ");
    SetVersion(create->mutable_dnnversion());
    SetTimes(create->mutable_createmetrics(), 10, 25);
    create->mutable_createmetrics()->set_startmem(100);
    create->mutable_createmetrics()->set_stopmem(90);
    SetTimes(create->mutable_loadmetrics(), 1, 3);
    create->mutable_deserializemetrics()->set_starttime(7);

    // A private message leaves nothing for the public reader, so the whole line is passed as the
    // private rest.
    add(DnnRuntimeMessage::DnnCreate, "", "100 3 DNN_RUNTIME_CREATE Version=0.0.0")->set_visibility(VISIBILITY_PRIVATE);

    auto* init = add(DnnRuntimeMessage::NetworkInit, "", "100 3 NETWORK_INIT NetworkID=9 Config=CPU DSP ");
    init->set_id(9);
    init->set_config_cpu(true);
    init->set_config_dsp(true);
    init->set_visibility(VISIBILITY_PRIVATE);

    // Public output ends at the first private layer. Layer 1 is the one marked private, yet the
    // line of layer 2 is expected only in the private text as well.
    auto* forward = add(DnnRuntimeMessage::ForwardPropagate,
                        "100 3 NETWORK_INIT NetworkID=8 Config=GPU \n"
                        "100 3 FORWARD_PROPAGATE Network=8 1 9 8\n"
                        "100 3 FORWARD_PROPAGATE_GPU_COPY_INPUT Network=8 1 2 1\n"
                        "100 3 FORWARD_PROPAGATE_GPU_COPY_OUTPUT Network=8\n"
                        "100 3 FORWARD_PROPAGATE_GPU_CONTEXT_EXECUTE Network=8 2 8 6\n"
                        "100 3 FORWARD_PROPAGATE_LAYER Network=8 Layer=Layer_0\n"
                        "100 3 FORWARD_PROPAGATE_LAYER_OP Network=8 Layer=Layer_0 Op=LayerOp_20 3 5 2",
                        "\n100 3 FORWARD_PROPAGATE_LAYER Network=8 Layer=Layer_1"
                        "\n100 3 FORWARD_PROPAGATE_LAYER Network=8 Layer=Layer_2");
    forward->set_id(8);
    SetTimes(forward->mutable_metrics(), 1, 9);
    init = forward->mutable_initmetrics();
    init->set_id(8);
    init->set_config_gpu(true);
    init->add_connectivity()->set_id(0);
    init->add_layerops(20);
    SetTimes(forward->mutable_gpumetrics()->mutable_copyinputmetrics(), 1, 2);
    SetTimes(forward->mutable_gpumetrics()->mutable_contextexecutemetrics(), 2, 8);
    for (const uint64_t id : {0, 1, 2})
        forward->add_perlayermetrics()->set_id(id);
    forward->mutable_perlayermetrics(1)->set_visibility(VISIBILITY_PRIVATE);
    auto* op = forward->mutable_perlayermetrics(0)->add_peropmetrics();
    op->set_id(20);
    SetTimes(op->mutable_metrics(), 3, 5);

    // Here only the nested CPU metrics are private, so the public reader still gets the first
    // line.
    add(DnnRuntimeMessage::ForwardPropagate, "100 3 FORWARD_PROPAGATE Network=0",
        "\n100 3 FORWARD_PROPAGATE_CPU_REINIT_LAYER_STATE Network=0")
        ->mutable_cpumetrics()
        ->set_visibility(VISIBILITY_PRIVATE);
    SetTimes(add(DnnRuntimeMessage::MoraDeInit, "\n100 3 MORA DEINIT TIME 1 2 1")->mutable_moradeinitmetrics(), 1, 2);
    SetTimes(add(DnnRuntimeMessage::MoraBuild, "\n100 3 MORA CREATE TIME 1 3 2")->mutable_morabuildmetrics(), 1, 3);
    // This record and the next render as empty text at both levels, but they still count as
    // records that were read.
    add(DnnRuntimeMessage::Execute, "")->set_id(1);
    add(TestMessage::Private, "")->set_value(-1);
    return samples;
}

// The header must come first, since the reader takes the first delimited message for it.
std::string SampleFile()
{
    std::string bytes = Delimited(FileHeader());
    for (const Sample& sample : Samples())
        bytes += Delimited(sample.record);
    return bytes;
}

// How many records could be read, and then the error if there was one.
std::string ReadAll(const std::string& path)
{
    // Declared outside the try block so that the number of records read before a failure is still
    // known in the handler.
    size_t count = 0;
    try {
        // Opening happens inside the try block too, so a file that can't be opened also ends up as
        // text.
        StringReader reader(path, VISIBILITY_PRIVATE);
        for (std::string text; reader.readNextRecord(text);)
            ++count;
        return std::to_string(count);
    } catch (const std::runtime_error& error) {
        return std::to_string(count) + ' ' + error.what();
    }
}

TEST_F(DiagReader, RendersEachKindOfRecordAndHidesPrivateOnes)
{
    const std::string path = Put("log", SampleFile());
    for (const VisibilityLevel level : {VISIBILITY_PRIVATE, VISIBILITY_PUBLIC}) {
        StringReader reader(path, level);
        std::ostringstream ignored;
        // Takes the header out of the way. Otherwise its text would come with the first
        // readNextRecord(), as the next test shows.
        reader.readFileHeader(ignored);
        std::string text;
        for (const Sample& sample : Samples()) {
            ASSERT_TRUE(reader.readNextRecord(text));
            EXPECT_EQ(text, level == VISIBILITY_PUBLIC ? sample.publicText : sample.text);
        }
        EXPECT_FALSE(reader.readNextRecord(text));

        // A message without a header prints time and sequence number as "0 0". The result of
        // processMessage() tells whether the level let the message through.
        DiagMessage loose;
        loose.MutableExtension(DnnRuntimeMessage::DnnCreate)->set_visibility(VISIBILITY_PRIVATE);
        std::ostringstream out;
        EXPECT_EQ(reader.processMessage(loose, out), level == VISIBILITY_PRIVATE);
        EXPECT_EQ(out.str(), level == VISIBILITY_PRIVATE ? "0 0 DNN_RUNTIME_CREATE Version=0.0.0" : "");
    }
}

TEST_F(DiagReader, PrintsTheFileHeaderOnce)
{
    // The file has a header and no records, so the first call returns false and still delivers the
    // header text. The second call must empty the string rather than leave the old text in it.
    StringReader reader(Put("log", Delimited(FileHeader())), VISIBILITY_PUBLIC);
    std::string text;
    EXPECT_FALSE(reader.readNextRecord(text));
    // The date is printed in local time, so day, hour and minute depend on the time zone, while
    // the 40 seconds do not.
    EXPECT_THAT(text, testing::MatchesRegex("Log File Created: ... Sep  [89] ..:..:40 2001\n"
                                            "Time Scale: 1e-06\n"
                                            "Epoch Timestamp: 1000000000000005 Steady Clock Timestamp: 42\n"
                                            "Software library version: 1.2.3.b4\n"));
    EXPECT_FALSE(reader.readNextRecord(text));
    EXPECT_EQ(text, "");
}

TEST_F(DiagReader, ReportsMalformedFiles)
{
    // The s suffix keeps the zero byte; a plain literal would end there and give an empty string.
    // As a length of zero it stands for a file header without any fields.
    const std::string header = "\x00"s;
    const std::string body = "\x0A\x04\x08\x01\x10\x02";
    // Each case gives the bytes of a file and the result of ReadAll(). The body has six bytes, so
    // a prefix of \x06 fits it exactly. A prefix of \x07 takes in one byte more, which the parser
    // leaves over, and the last two prefixes claim far more bytes than follow.
    const std::pair<std::string, const char*> cases[] = {
        {header + "\x06" + body, "1"},
        {"\x80", "0 No diag log file header!"},
        {"\x0B\x10\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", "0"}, // a year of six digits
        {header + "\x06" + body + "\x00"s, "1 Failed to parse message."},
        {header + "\x09" + body + "\xD2\x05\x00"s, "0 Failed to parse message."}, // a required value is missing
        {header + "\x07" + body + "\x00"s, "0 Failed to consume the entire message."},
        {header + "\xFF\xFF\xFF\xFF\x0F" + body, "0 Failed to parse message."},
        {header + "\xFF\xFF\xFF\xFF\x03" + body, "0 Failed to parse message."},
    };
    for (const auto& [bytes, outcome] : cases)
        EXPECT_EQ(ReadAll(Put("log", bytes)), outcome) << testing::PrintToString(bytes);
    EXPECT_EQ(ReadAll(Path("none")), "0 Failed to open log file: " + Path("none") + "(No such file or directory)");
}

TEST_F(DiagReader, AFileCutAtAnyLengthGivesOnlyItsWholeRecords)
{
    // With 200 characters in it the record exceeds 127 bytes, so its length needs two varint bytes
    // and a cut can fall between them.
    DiagMessage large = Samples().front().record;
    large.MutableExtension(DnnRuntimeMessage::DnnCreate)->mutable_dnnversion()->set_build(std::string(200, 'x'));
    std::vector<DiagMessage> records = {large};
    for (const Sample& sample : Samples())
        records.push_back(sample.record);

    std::string file = Delimited(FileHeader());
    // An empty file has no header at all, while one that breaks off inside the header counts as a
    // parse failure.
    for (size_t cut = 0; cut < file.size(); ++cut)
        EXPECT_EQ(ReadAll(Put("log", file.substr(0, cut))),
                  cut == 0 ? "0 No diag log file header!" : "0 Failed to parse message.");

    for (size_t whole = 0; whole < records.size(); ++whole) {
        const std::string next = Delimited(records[whole]);
        // A cut inside the length looks like the end of the file; from the first byte after it the
        // record counts as begun. With a two-byte length, cuts 0 and 1 of the first record give
        // "0" and cut 2 gives "0 Failed to parse message."
        const size_t lengthBytes = next.size() - records[whole].ByteSizeLong();
        for (size_t cut = 0; cut < next.size(); ++cut)
            EXPECT_EQ(ReadAll(Put("log", file + next.substr(0, cut))),
                      std::to_string(whole) + (cut < lengthBytes ? "" : " Failed to parse message."));
        // Each record stays in the file once it is tested, so the next one is cut behind `whole`
        // complete records.
        file += next;
    }
}

TEST_F(DiagReader, ACorruptedByteGivesRecordsOrAStatedError)
{
    const std::string file = SampleFile();
    // A changed byte can hit a length and shift everything behind it, so the number of records is
    // left open. Only the form of the result is fixed: a count, alone or with one of two errors.
    for (size_t at = 0; at < file.size(); ++at) {
        for (const char byte : {'\x00', '\xFF'}) {
            std::string corrupted = file;
            corrupted[at] = byte;
            EXPECT_THAT(ReadAll(Put("log", corrupted)),
                        testing::MatchesRegex("[0-9]+( Failed to (parse|consume the entire) message.)?"));
        }
    }
}

} // namespace
} // namespace DiagLog
