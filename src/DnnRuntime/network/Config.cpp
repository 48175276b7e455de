/*
 * Builds two lookup tables from a network's layers, one from layer to its output buffers and one
 * from buffer to the layer that produces it. Update fills them in that order, and the queries
 * return copies that are empty for an unknown name.
 */
#include "DnnRuntime/network/Config.h"

#include "core/Error.h"
#include "core/network/NetworkDescriptor.h"

namespace DnnRuntime {

using DlSystem::ErrorCode;
using DlSystem::Raise;

void LayerOutputBuffersMap::Update(const DlSystem::NetworkDescriptor& network)
{
    // Neither table is cleared first, so updating again with a layer that is already listed
    // raises.
    UpdateLayerToOutputBuffer(network);
    UpdateOutputBufferToLayer(network);
}

void LayerOutputBuffersMap::UpdateLayerToOutputBuffer(const DlSystem::NetworkDescriptor& network)
{
    for (const auto* layer : network.GetLayers()) {
        if (!m_LayerToOutputs.emplace(layer->GetName(), layer->GetOutputs()).second)
            Raise(ErrorCode::NetworkCreationFailed, "Layer already exists in the map.");
    }
}

void LayerOutputBuffersMap::UpdateOutputBufferToLayer(const DlSystem::NetworkDescriptor& network)
{
    for (const auto* layer : network.GetLayers()) {
        for (const std::string& buffer : layer->GetOutputs()) {
            // The key is the buffer, so this catches two layers that write "x" as well as one
            // layer that lists "x" twice. Entries added before the raise stay in the table.
            if (!m_OutputToLayer.emplace(buffer, layer->GetName()).second)
                Raise(ErrorCode::NetworkCreationFailed, "Buffer already exists in the map.");
        }
    }
}

std::vector<std::string> LayerOutputBuffersMap::LayerToOutputBuffers(const std::string& layer) const
{
    const auto found = m_LayerToOutputs.find(layer);
    return found == m_LayerToOutputs.end() ? std::vector<std::string>() : found->second;
}

std::string LayerOutputBuffersMap::OutputBufferToLayer(const std::string& buffer) const
{
    const auto found = m_OutputToLayer.find(buffer);
    return found == m_OutputToLayer.end() ? std::string() : found->second;
}

} // namespace DnnRuntime
