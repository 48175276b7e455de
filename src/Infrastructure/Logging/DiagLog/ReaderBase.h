// Reads a file of length-prefixed messages: one header, then records.
#pragma once

#include "Infrastructure/Logging/DiagLog/Failure.h"

#include <google/protobuf/io/coded_stream.h>
#include <google/protobuf/io/zero_copy_stream_impl.h>

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace DiagLog {

// Every failure is a std::runtime_error, after which the reader is of no further use.
template <typename Record, typename FileHeader>
class ReaderBase {
public:
    explicit ReaderBase(std::string path) : m_FilePath(std::move(path))
    {
        SetupReader();
        ReadFileHeader();
    }
    virtual ~ReaderBase() = default;

    const FileHeader& GetFileHeader() const { return m_FileHeader; }

    // Empty at the end of the data, which may fall inside a length.
    std::shared_ptr<Record> GetNextRecord()
    {
        auto record = std::make_shared<Record>();
        return ConsumeRecord(*record, *m_CodedStream) ? record : nullptr;
    }

private:
    void SetupReader()
    {
        const int file = open(m_FilePath.c_str(), O_RDONLY | O_CLOEXEC);
        if (file < 0) {
            const int error = errno;
            LogAndThrow("Failed to open log file: " + m_FilePath + "(" + std::strerror(error) + ")");
        }
        m_FileStream = std::make_unique<google::protobuf::io::FileInputStream>(file);
        m_FileStream->SetCloseOnDelete(true);
        m_CodedStream = std::make_unique<google::protobuf::io::CodedInputStream>(m_FileStream.get());
        m_CodedStream->SetTotalBytesLimit(INT_MAX);
    }

    void ReadFileHeader()
    {
        if (!ConsumeRecord(m_FileHeader, *m_CodedStream))
            LogAndThrow("No diag log file header!");
    }

    // The length is only ever a limit on reading, so a corrupted one allocates nothing.
    template <typename Message, typename Stream>
    static bool ConsumeRecord(Message& message, Stream& input)
    {
        constexpr const char* kNotParsed = "Failed to parse message.";

        uint32_t length = 0;
        if (!input.ReadVarint32(&length))
            return false;
        // The stream would ignore such a limit.
        if (length >= static_cast<uint32_t>(INT_MAX - input.CurrentPosition()))
            LogAndThrow(kNotParsed);

        const auto limit = input.PushLimit(static_cast<int>(length));
        if (!message.MergePartialFromCodedStream(&input) || !message.IsInitialized())
            LogAndThrow(kNotParsed);
        if (!input.ConsumedEntireMessage())
            LogAndThrow("Failed to consume the entire message.");
        // A file that is cut between two fields passes both tests above.
        if (input.BytesUntilLimit() != 0)
            LogAndThrow(kNotParsed);
        input.PopLimit(limit);
        return true;
    }

    FileHeader m_FileHeader;
    std::string m_FilePath;
    std::unique_ptr<google::protobuf::io::FileInputStream> m_FileStream;
    std::unique_ptr<google::protobuf::io::CodedInputStream> m_CodedStream;
};

} // namespace DiagLog
