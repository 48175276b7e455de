// The public interface by which a host configures, starts and stops the diagnostic log.
#pragma once

#include "core/String.h"

#include <cstdint>
#include <string>

namespace vtu::DiagLog {

struct Options {
    // Such as "DNN_RUNTIME=ON, SCENE_DETECT=OFF", in either case.
    std::string mask;
    std::string directory = "diaglogs";
    // Only its last path component counts.
    std::string name = "DiagLog";
    // The number of numbered files; at least 1.
    uint32_t rotationCount = 20;
    // Whether each start moves on to the next numbered file and empties it, or appends to the current one.
    bool replace = true;
};

class IDiagLog {
public:
    // Refused while logging. A refusal changes nothing.
    virtual bool setOptions(const Options& options) = 0;
    virtual Options getOptions() = 0;
    // Allowed at any time. Areas that the mask does not name keep their setting.
    virtual bool setDiagLogMask(const std::string& mask) = 0;
    virtual bool setDiagLogMask(const DlSystem::String& mask) = 0;
    virtual bool start() = 0;
    virtual bool stop() = 0;
    virtual ~IDiagLog() = default;
};

} // namespace vtu::DiagLog
