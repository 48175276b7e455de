// Renders a diagnostic log file as text.
#pragma once

#include "Infrastructure/Logging/DiagLog/DiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeReader.h"
#include "Infrastructure/Logging/DiagLog/ReaderBase.h"

#include <iosfwd>

namespace DiagLog {

class StringReader : private ReaderBase<DiagMessage, DiagLogFileHeader> {
public:
    // A reader for the public hides what is marked private.
    StringReader(const std::string& path, VisibilityLevel level);

    // False at the end of the data. The first text opens with the file header; a record's ends without a line break.
    bool readNextRecord(std::ostream& out);
    bool readNextRecord(std::string& out);
    void readFileHeader(std::ostream& out);

    // Renders a message from anywhere; false when it holds nothing to show.
    bool processMessage(const DiagMessage& message, std::ostream& out);

    // What opens and what ends a line: "time sequence " and " start stop difference", for time and for memory.
    void putMessageHeader(std::ostream& out) const;
    static void processBasicMetric(const BasicMetric& metric, std::ostream& out);

    // "major.minor.teeny.build"
    static std::string VersionText(const Version& version);

    // True means hide.
    bool filterMessage(VisibilityLevel visibility) const { return m_Level > visibility; }

private:
    DnnRuntimeReader m_RuntimeReader{*this};
    // The header of the record being rendered.
    DiagLogRecordHeader m_RecordHeader;
    bool m_HeaderPrinted = false;
    VisibilityLevel m_Level;
};

} // namespace DiagLog
