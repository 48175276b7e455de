// The runtime of one compiled network: built once from a network record, then executed on the caller's buffers.
#pragma once

#include "core/Dims.h"
#include "core/NameMaps.h"

#include <memory>
#include <string>
#include <vector>

namespace DlSystem {
class NetworkDescriptor;
}

namespace DiagLog {
class DiagMessage;
}

namespace DnnRuntime {

class Config;
class INeuralNetwork;
class INeuralNetworkConfig;
class UserBufferTransition;

// One execution at a time. It stays usable after one has failed.
class GpuRuntime {
public:
    // Raises unless the whole network could be built. Keeps no reference to its arguments.
    GpuRuntime(DlSystem::NetworkDescriptor& network, const std::vector<std::string>& outputNames,
               const std::shared_ptr<INeuralNetworkConfig>& config, DiagLog::DiagMessage& message);

    // The maps need a buffer for each input and output name; other entries are ignored.
    void Execute(const vtu::DlSystem::UserBufferMap& inputs, const vtu::DlSystem::UserBufferMap& outputs,
                 DiagLog::DiagMessage& message);

    // The buffers of the input layers, in network order.
    const std::vector<std::string>& GetInputNames() const { return m_InputNames; }

    // By the name of the input layer; empty if there is none.
    DlSystem::Dims GetInputDimensions(const char* layer) const;

private:
    using Transitions = std::vector<std::pair<std::string, std::shared_ptr<UserBufferTransition>>>;

    void PopulateInputDims(const DlSystem::NetworkDescriptor& network);

    std::shared_ptr<Config> m_Config; // outlives the network, which refers to it
    std::shared_ptr<INeuralNetwork> m_Network;
    std::vector<std::pair<std::string, DlSystem::Dims>> m_InputDims;
    std::vector<std::string> m_InputNames;
    std::vector<std::string> m_OutputNames;
    Transitions m_InputTransitions;
    Transitions m_OutputTransitions;
};

} // namespace DnnRuntime
