/*
 * Turns a log into text, one record per call, with the file header printed ahead of the first
 * record. While the runtime reader renders a message, that message's header is parked in
 * m_RecordHeader, where putMessageHeader() finds it. One reader can therefore render only one
 * message at a time.
 */
#include "Infrastructure/Logging/DiagLog/StringReader.h"

#include <array>
#include <ctime>
#include <sstream>

namespace DiagLog {
namespace {

constexpr uint64_t kMicrosecondsPerSecond = 1000000;

void PutCreationTime(uint64_t epochTime, std::ostream& out)
{
    // Drops the fraction: 1700000000999999 microseconds become 1700000000 seconds.
    const auto seconds = static_cast<std::time_t>(epochTime / kMicrosecondsPerSecond);
    std::tm local{};
    // Room to spare: some C libraries write more than the promised 26 bytes for a year of five digits or more.
    std::array<char, 128> text{};
    // The text from asctime_r ends with its own line break, so none is added.
    if (localtime_r(&seconds, &local) != nullptr && asctime_r(&local, text.data()) != nullptr)
        out << "Log File Created: " << text.data();
}

void PutSpan(uint64_t start, uint64_t stop, std::ostream& out)
{
    // A start of 100 and a stop of 250 give " 100 250 150".
    out << ' ' << start << ' ' << stop << ' ' << stop - start;
}

} // namespace

StringReader::StringReader(const std::string& path, VisibilityLevel level) : ReaderBase(path), m_Level(level) {}

bool StringReader::readNextRecord(std::ostream& out)
{
    if (!m_HeaderPrinted)
        readFileHeader(out);
    const std::shared_ptr<DiagMessage> record = GetNextRecord();
    if (!record)
        return false;
    processMessage(*record, out);
    return true;
}

bool StringReader::readNextRecord(std::string& out)
{
    std::ostringstream text;
    const bool found = readNextRecord(text);
    // Assigned even when no record is found, so a log without records still hands over its header
    // text.
    out = text.str();
    return found;
}

void StringReader::readFileHeader(std::ostream& out)
{
    const DiagLogFileHeader& header = GetFileHeader();
    PutCreationTime(header.epochtime(), out);
    out << "Time Scale: " << header.timescale() << '\n';
    out << "Epoch Timestamp: " << header.epochtime() << " Steady Clock Timestamp: " << header.timestamp() << '\n';
    out << "Software library version: " << VersionText(header.versiondata()) << '\n';
    // Also set by a direct call, after which readNextRecord() does not print the header again.
    m_HeaderPrinted = true;
}

bool StringReader::processMessage(const DiagMessage& message, std::ostream& out)
{
    m_RecordHeader = message.header();
    const bool rendered = m_RuntimeReader.processDiagMessage(message, out);
    m_RecordHeader.Clear();
    return rendered;
}

void StringReader::putMessageHeader(std::ostream& out) const
{
    out << m_RecordHeader.timestamp() << ' ' << m_RecordHeader.sequencenumber() << ' ';
}

void StringReader::processBasicMetric(const BasicMetric& metric, std::ostream& out)
{
    // A metric with only one end set, such as a scope still running, prints nothing for that pair.
    if (metric.has_starttime() && metric.has_stoptime())
        PutSpan(metric.starttime(), metric.stoptime(), out);
    if (metric.has_startmem() && metric.has_stopmem())
        PutSpan(metric.startmem(), metric.stopmem(), out);
}

std::string StringReader::VersionText(const Version& version)
{
    std::ostringstream text;
    text << version.major() << '.' << version.minor() << '.' << version.teeny() << '.' << version.build();
    return text.str();
}

} // namespace DiagLog
