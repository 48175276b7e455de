// A folder for the log files of one test.
#pragma once

#include "Infrastructure/Logging/DiagLog/IDiagLog.h"
#include "Infrastructure/Logging/DiagLog/StringReader.h"

#include <gmock/gmock.h>

#include <filesystem>
#include <fstream>

namespace DiagLog {

using RecordReader = ReaderBase<DiagMessage, DiagLogFileHeader>;

class LogFolder : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the six X characters in place, so they must end the string. Paths are
        // valid only after this step.
        m_Options.directory = testing::TempDir() + "diaglogXXXXXX";
        m_Options.name = "run.pb";
        ASSERT_NE(mkdtemp(m_Options.directory.data()), nullptr);
    }
    void TearDown() override { std::filesystem::remove_all(m_Options.directory); }

    std::string Path(const std::string& name) const { return m_Options.directory + '/' + name; }

    // The stream is a temporary that closes at the end of its statement, so the content is
    // complete when the path is returned.
    std::string Put(const std::string& name, const std::string& content) const
    {
        std::ofstream(Path(name), std::ios::binary) << content;
        return Path(name);
    }

    // A missing file gives an empty string, just as an empty file does.
    std::string Content(const std::string& name) const
    {
        std::ifstream file(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(file), {}};
    }

    // Reads until the reader returns no further record; exceptions from the reader pass through to
    // the test.
    std::vector<DiagMessage> Records(const std::string& name) const
    {
        std::vector<DiagMessage> records;
        for (RecordReader reader(Path(name)); const auto record = reader.GetNextRecord();)
            records.push_back(*record);
        return records;
    }

    vtu::DiagLog::Options m_Options;
};

// Matches a callable, not a value, because the matcher has to run it to catch the exception.
inline auto FailsWith(const std::string& text)
{
    return testing::ThrowsMessage<std::runtime_error>(testing::HasSubstr(text));
}

} // namespace DiagLog
