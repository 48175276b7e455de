// Renders the runtime's messages as lines of text, for a StringReader.
#pragma once

#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"

#include <iosfwd>
#include <map>
#include <string>

namespace DiagLog {

class StringReader;

class DnnRuntimeReader {
public:
    // Names by id.
    struct NetworkInfo {
        std::map<uint64_t, std::string> layers;
        std::map<uint64_t, std::string> layerOps;
    };

    explicit DnnRuntimeReader(StringReader& owner) : m_Owner(owner) {}

    // Each returns whether its message counts as rendered.
    bool processDiagMessage(const DiagMessage& message, std::ostream& out);
    bool processDnnRuntimeCreateMessage(const DnnRuntimeCreateMessage& message, std::ostream& out);
    bool processNetworkInitMessage(const NetworkInitMessage& message, std::ostream& out);
    bool processForwardPropagateMessage(const ForwardPropagateMessage& message, std::ostream& out);
    bool processForwardPropagateCPUMetrics(const ForwardPropagateMessage& message, std::ostream& out);
    bool processForwardPropagateGPUMetrics(const ForwardPropagateMessage& message, std::ostream& out);
    bool processMoraDeInitMessage(const MoraDeInitMessage& message, std::ostream& out);
    bool processMoraBuildMessage(const MoraBuildMessage& message, std::ostream& out);

    // A name is made up for an id that no initialisation record has listed.
    std::string getLayerNameById(uint64_t networkId, uint64_t layerId) const;
    std::string getLayerOpNameById(uint64_t networkId, uint64_t opId) const;

private:
    using Names = std::map<uint64_t, std::string>;

    // A message's first line, and each further one, which begins with the line break.
    template <typename... Pieces>
    void PutLine(std::ostream& out, const BasicMetric& metric, const Pieces&... pieces) const;
    template <typename... Pieces>
    void AddLine(std::ostream& out, const BasicMetric& metric, const Pieces&... pieces) const;

    void RecordNames(const NetworkInitMessage& message);
    const std::string* FindName(uint64_t networkId, Names NetworkInfo::*names, uint64_t id) const;

    StringReader& m_Owner;
    std::map<uint64_t, NetworkInfo> m_Networks;
};

} // namespace DiagLog
