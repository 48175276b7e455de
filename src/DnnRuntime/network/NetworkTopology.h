// A network record indexed by buffer and by layer: who writes and reads what, and in which shape.
#pragma once

#include "core/Dims.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace DlSystem {
class NetworkDescriptor;
}

namespace DnnRuntime {

class INeuralNetwork;
class ITransition;

using Indices = std::vector<size_t>;

struct BufferDesc {
    std::string name;
    DlSystem::Dims dims; // empty if no layer produces the buffer
    std::vector<size_t> inputOrder;
    std::vector<size_t> outputOrder;
};

struct LayerDesc {
    std::string name;
    Indices inputs;
    Indices outputs;
};

// A range of layers that runs as a network of its own, with the buffers on its boundary.
struct NetworkDesc {
    Indices layers;
    Indices inputs;
    Indices outputs;
    std::shared_ptr<INeuralNetwork> network;
    std::vector<std::shared_ptr<ITransition>> transitions;
};

class NetworkTopology {
public:
    using NetworkIterator = std::vector<NetworkDesc>::const_iterator;

    void Load(const DlSystem::NetworkDescriptor& network);

    DlSystem::Dims GetOutputDimByBuffer(const std::string& buffer) const;

    // The layers that read a buffer, each once.
    const Indices& OutputBufferToLayerWithInput(const std::string& buffer) const;
    const Indices& layersWithInputBuffer(size_t buffer) const { return m_Readers.at(buffer); }

    size_t BufferNameToIdx(const std::string& buffer) const;
    const std::string& BufferIdxToName(size_t buffer) const;
    const std::string& LayerIdxToName(size_t layer) const;
    std::vector<std::string> BuffersIdsToNames(const Indices& buffers) const;

    // Raises if the name maps and the lists disagree, as they do when two layers share a name.
    void Dump() const;

    // Adds the layers from `start` up to `end` as a sub-network.
    void AddNetwork(size_t start, size_t end, std::shared_ptr<INeuralNetwork> network,
                    const std::vector<std::shared_ptr<ITransition>>& transitions);
    std::pair<NetworkIterator, NetworkIterator> NetworksRange() const { return {m_Networks.begin(), m_Networks.end()}; }
    size_t GetNetworkCount() const { return m_Networks.size(); }

private:
    size_t pushBuffer(BufferDesc sighting);
    NetworkDesc populateNetworkDesc(size_t start, size_t end) const;
    std::pair<Indices, Indices> getSortedBuffers(const NetworkDesc& desc) const;
    Indices ScanForOutputs(const NetworkDesc& desc, size_t start, size_t end) const;

    std::vector<BufferDesc> m_Buffers; // in order of first appearance
    std::vector<LayerDesc> m_Layers;
    std::vector<NetworkDesc> m_Networks;
    std::unordered_map<std::string, size_t> m_BuffersToIdx;
    std::unordered_map<std::string, size_t> m_LayersToIdx;
    std::vector<Indices> m_Readers; // by buffer
};

} // namespace DnnRuntime
