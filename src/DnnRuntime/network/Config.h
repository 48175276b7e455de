// The runtime's index of one network record: its topology, and which layer produces which buffer.
#pragma once

#include "DnnRuntime/network/NetworkTopology.h"

namespace DnnRuntime {

class LayerOutputBuffersMap {
public:
    // Raises if two layers share a name or a buffer is produced twice.
    void Update(const DlSystem::NetworkDescriptor& network);
    void UpdateLayerToOutputBuffer(const DlSystem::NetworkDescriptor& network);
    void UpdateOutputBufferToLayer(const DlSystem::NetworkDescriptor& network);

    // Both give an empty answer for an unknown name.
    std::vector<std::string> LayerToOutputBuffers(const std::string& layer) const;
    std::string OutputBufferToLayer(const std::string& buffer) const;

private:
    std::unordered_map<std::string, std::vector<std::string>> m_LayerToOutputs;
    std::unordered_map<std::string, std::string> m_OutputToLayer;
};

// Answers every query of its two parts.
class Config : public NetworkTopology, private LayerOutputBuffersMap {
public:
    void Load(const DlSystem::NetworkDescriptor& network)
    {
        NetworkTopology::Load(network);
        UpdateLayerOutputsMap(network);
    }

    void UpdateLayerOutputsMap(const DlSystem::NetworkDescriptor& network) { Update(network); }

    using LayerOutputBuffersMap::LayerToOutputBuffers;
    using LayerOutputBuffersMap::OutputBufferToLayer;
};

} // namespace DnnRuntime
