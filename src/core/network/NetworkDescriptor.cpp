/*
 * Builds a network layer by layer and answers queries about its layers and buffers. Execution
 * order lives in a list of plain pointers, while a second list keeps alive the records that the
 * network owns. Buffers sit in a vector in order of arrival, and a map from name to position makes
 * their lookup fast, so the vector and the map must change together. Appending a layer feeds both
 * sides, and partitioning fills another network with borrowed layers and copied buffers.
 */
#include "core/network/NetworkDescriptor.h"

#include "Infrastructure/Logging/Log.h"
#include "core/network/ElementwiseLayers.h"

#include <algorithm>
#include <iterator>
#include <set>

namespace DlSystem {
namespace {

using Layer = NetworkDescriptor::Layer;
using NameList = std::vector<std::string>;

// The pointer to member selects which names are read, so inputs and outputs share one loop. The
// set sorts and removes duplicates: layers with the names {b, a} and {a, c} give {a, b, c}.
NameList CollectNames(const NetworkDescriptor::LayerList& layers, const NameList& (Layer::*namesOf)() const)
{
    std::set<std::string> names;
    for (const Layer* layer : layers) {
        const NameList& own = (layer->*namesOf)();
        names.insert(own.begin(), own.end());
    }
    return {names.begin(), names.end()};
}

} // namespace

// The record must not be null, as its outputs are read at once. Without ownership, the caller must
// keep it alive for as long as the network uses it.
void NetworkDescriptor::AppendLayer(Layer* layer)
{
    if (m_OwnsLayers)
        PushLayer(std::unique_ptr<Layer>(layer));
    else
        m_Layers.push_back(layer);
    // The plain pointer is still valid after the owning branch, because the unique_ptr made from
    // it now lives in the network.
    AppendOutputBuffers(*layer);
}

// Takes ownership whatever m_OwnsLayers says; that flag governs plain pointers alone.
void NetworkDescriptor::AppendLayer(std::unique_ptr<Layer> layer)
{
    PushLayer(std::move(layer));
    // The parameter is empty after the move, so the record is reached through the list.
    AppendOutputBuffers(*m_Layers.back());
}

void NetworkDescriptor::PushLayer(std::unique_ptr<Layer> layer)
{
    // The owner is stored first and its plain pointer second. Growth of the owning vector moves
    // the unique_ptrs but not the records, so pointers handed out earlier stay valid.
    m_Layers.push_back(m_OwnedLayers.emplace_back(std::move(layer)).get());
}

void NetworkDescriptor::AppendBufferInfo(BufferInfo info)
{
    m_BufferInfos.push_back(std::move(info));
    // The name is read from the stored element because info has been moved from. try_emplace
    // leaves an existing entry alone, so the first buffer of a name wins: after "a", "b", "a" the
    // map holds a at 0 and b at 1, and the third buffer is reached only by walking the vector.
    m_BufferPositions.try_emplace(m_BufferInfos.back().name, m_BufferInfos.size() - 1);
}

void NetworkDescriptor::AppendOutputBuffers(const Layer& layer)
{
    for (size_t i = 0; i < layer.GetOutputCount(); ++i)
        AppendBufferInfo({layer.GetOutputName(i), layer.GetOutputDim(i)});
}

void NetworkDescriptor::Clear()
{
    // The plain pointers go before their owners, so the list never holds pointers to destroyed
    // records. Layers that were only borrowed survive, and the ownership flag keeps its value.
    m_Layers.clear();
    m_OwnedLayers.clear();
    m_BufferInfos.clear();
    m_BufferPositions.clear();
}

NetworkDescriptor::LayerList NetworkDescriptor::GetLayers(const std::function<bool(Layer*)>& predicate) const
{
    LayerList layers;
    std::copy_if(cbegin(), cend(), std::back_inserter(layers), predicate);
    return layers;
}

NetworkDescriptor::LayerList NetworkDescriptor::GetInputLayers() const
{
    // A dynamic_cast also accepts classes derived from Input, and it needs the full definition of
    // Input.
    return GetLayers([](Layer* layer) { return dynamic_cast<LayerDescriptor::Input*>(layer) != nullptr; });
}

Layer* NetworkDescriptor::GetLayer(const char* name) const
{
    // A linear scan in execution order, so the earliest layer of that name is returned.
    const auto found = std::find_if(cbegin(), cend(), [&](const Layer* layer) { return layer->GetName() == name; });
    return found == cend() ? nullptr : *found;
}

const BufferInfo* NetworkDescriptor::GetBufferInfo(const char* name) const
{
    // The map's key is a std::string built from the argument, so name must not be null.
    const auto found = m_BufferPositions.find(name);
    return found == m_BufferPositions.end() ? nullptr : &m_BufferInfos[found->second];
}

BufferInfo* NetworkDescriptor::GetBufferInfo(const char* name)
{
    // as_const selects the const overload; without it this function would call itself endlessly.
    // Casting const away is legal because this overload runs on a non-const network.
    return const_cast<BufferInfo*>(std::as_const(*this).GetBufferInfo(name));
}

NameList NetworkDescriptor::GetLayersInputBuffersNames(const LayerList& layers)
{
    return CollectNames(layers, &Layer::GetInputs);
}

NameList NetworkDescriptor::GetLayersOutputBuffersNames(const LayerList& layers)
{
    return CollectNames(layers, &Layer::GetOutputs);
}

NameList NetworkDescriptor::OutputLayersIntersect(const NameList& names) const
{
    // set_intersection needs both ranges sorted, which the multisets ensure. A repeated name
    // appears as often as the smaller of its two counts: {b, a, a} against layers a, b and c gives
    // {a, b}.
    const std::multiset<std::string> wanted(names.begin(), names.end());
    std::multiset<std::string> present;
    for (const Layer* layer : m_Layers)
        present.insert(layer->GetName());

    NameList common;
    std::set_intersection(wanted.begin(), wanted.end(), present.begin(), present.end(), std::back_inserter(common));
    return common;
}

// The target must be a different network, since it is cleared before the layers are read. This
// network's records must outlive it.
void NetworkDescriptor::Partition(size_t start, size_t end, NetworkDescriptor& target) const
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Network descriptor partition start %zu end %zu", start, end);
    target.Clear();
    target.m_OwnsLayers = false;

    std::set<std::string> used;
    const auto use = [&](const NameList& names, const char* role) {
        for (const std::string& name : names) {
            DEBUG_LOG(DNN_RUNTIME, DEBUG1, "NetworkDescriptor::Partition adding %s buffer name %s", role, name.c_str());
            used.insert(name);
        }
    };
    // The end is capped at the number of layers: with five layers, 3 to 9 takes layers 3 and 4. A
    // start at or past the end takes none.
    for (size_t i = start; i < std::min(end, m_Layers.size()); ++i) {
        Layer* layer = m_Layers[i];
        use(layer->GetInputs(), "input");
        use(layer->GetOutputs(), "output");
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Network descriptor pushing layer %s into subnet", layer->GetName().c_str());
        // The pointer is added directly because AppendLayer would also create new buffers for the
        // outputs, ahead of the copies made below.
        target.m_Layers.push_back(layer);
    }

    // Walking this network's own list keeps the buffers in their order, so the first of a repeated
    // name stays first in the target too.
    for (const BufferInfo& info : m_BufferInfos) {
        if (used.count(info.name) != 0)
            target.AppendBufferInfo(info);
    }
}

uint32_t NetworkDescriptor::IDtoIndex(int id) const
{
    // The sign is tested before the cast, which would turn a negative id into a huge position.
    if (id < 0 || static_cast<size_t>(id) >= m_Layers.size()) {
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Invalid layer ID [%d]", id);
        return kNoIndex;
    }
    // Ids usually equal positions.
    if (IndextoID(id) == id)
        return static_cast<uint32_t>(id);
    // Reached when ids and positions differ. With the ids 0, 2, 1, id 2 is not at position 2, and
    // the scan finds it at index 1.
    for (uint32_t index = 0; index < m_Layers.size(); ++index) {
        if (m_Layers[index]->GetId() == id)
            return index;
    }
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "No match for layer ID [%d] in network descriptor.", id);
    return kNoIndex;
}

int NetworkDescriptor::IndextoID(int index) const
{
    // Comparing as int lets a negative index through to at(), where it becomes a huge size_t and
    // raises std::out_of_range instead of giving -1.
    if (index >= static_cast<int>(m_Layers.size())) {
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Invalid layer index [%d]", index);
        return -1;
    }
    return m_Layers.at(static_cast<size_t>(index))->GetId();
}

void NetworkDescriptor::Dump() const
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "NetworkDescriptor Dump layer descriptors:");
    for (const Layer* layer : m_Layers)
        layer->Dump();
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "NetworkDescriptor Dump buffer infos:");
    for (const BufferInfo& info : m_BufferInfos)
        info.Dump();
}

} // namespace DlSystem
