/*
 * Numbers the buffers and layers of a network record and works out the boundary of any range of
 * layers that is to run as a sub-network. Load has to come first: it fills the lists, the name
 * maps and the readers of each buffer. The lookups then translate between names and indices.
 * AddNetwork compares what a range reads with what it writes, and uses the readers to find results
 * needed elsewhere. These comparisons rely on index lists that are sorted and free of duplicates.
 */
#include "DnnRuntime/network/NetworkTopology.h"

#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"
#include "core/network/NetworkDescriptor.h"

#include <algorithm>
#include <set>

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;
using DlSystem::Raise;

// A record gives such a list for all of its buffers or for none.
std::vector<size_t> EntryOrNone(const std::vector<std::vector<size_t>>& list, size_t index)
{
    // A list that is present but too short makes at() throw, so it isn't taken for an absent one.
    return list.empty() ? std::vector<size_t>() : list.at(index);
}

void UpdateIfGiven(std::vector<size_t>& known, std::vector<size_t>& given)
{
    // Empty means that this sighting says nothing on the matter, so it must not erase what an
    // earlier one gave.
    if (!given.empty())
        known = std::move(given);
}

template <typename Desc>
void CheckIndex(const std::vector<Desc>& list, const std::unordered_map<std::string, size_t>& index)
{
    // Equal sizes, together with each entry mapping to its own position, prove that the map is the
    // exact inverse of the list. Three entries with only two distinct names already fail here,
    // with 3 against 2.
    if (list.size() != index.size())
        Raise(ErrorCode::SizeMismatch, "Vector and map are not the same size");
    for (size_t position = 0; position < list.size(); ++position) {
        const auto found = index.find(list[position].name);
        if (found == index.end())
            Raise(ErrorCode::NameNotFound, "Name ", list[position].name);
        if (found->second != position)
            Raise(ErrorCode::ValueMismatch, "Index is not the same");
    }
}

Indices Difference(const Indices& sorted, const Indices& without)
{
    // Both lists must be in ascending order, as set_difference requires. For example, {1, 2, 3}
    // without {2} gives {1, 3}.
    Indices rest;
    std::set_difference(sorted.begin(), sorted.end(), without.begin(), without.end(), std::back_inserter(rest));
    return rest;
}

} // namespace

size_t NetworkTopology::pushBuffer(BufferDesc sighting)
{
    // For a known name emplace changes nothing and returns the existing entry. For a new one the
    // current size is the index that the buffer is about to get.
    const auto [entry, isNew] = m_BuffersToIdx.emplace(sighting.name, m_Buffers.size());
    if (isNew) {
        m_Buffers.push_back(std::move(sighting));
        // This grows in step with m_Buffers, so every buffer index is also valid in m_Readers,
        // even when nothing reads the buffer.
        m_Readers.emplace_back();
    } else {
        BufferDesc& known = m_Buffers[entry->second];
        UpdateIfGiven(known.dims, sighting.dims);
        UpdateIfGiven(known.inputOrder, sighting.inputOrder);
        UpdateIfGiven(known.outputOrder, sighting.outputOrder);
    }
    return entry->second;
}

void NetworkTopology::Load(const DlSystem::NetworkDescriptor& network)
{
    for (const DlSystem::LayerDescriptor::Descriptor* record : network.GetLayers()) {
        if (!record)
            Raise(ErrorCode::LayerNotSet);
        LayerDesc layer{record->GetName()};
        // An input sighting carries only the input order, and an output sighting only the
        // dimensions and the output order. pushBuffer merges them, so a buffer written by one
        // layer and read by the next ends up with all three where the record gives them.
        for (size_t i = 0; i < record->GetInputCount(); ++i)
            layer.inputs.push_back(
                pushBuffer({record->GetInputName(i), {}, EntryOrNone(record->GetInputOrders(), i), {}}));
        for (size_t i = 0; i < record->GetOutputCount(); ++i)
            layer.outputs.push_back(pushBuffer({record->GetOutputName(i),
                                                EntryOrNone(record->GetOutputDims(), i),
                                                {},
                                                EntryOrNone(record->GetOutputOrders(), i)}));

        const size_t index = m_LayersToIdx.emplace(layer.name, m_Layers.size()).first->second;
        // The set drops repeats: a layer whose inputs are {3, 3} is entered once as a reader of
        // buffer 3.
        for (const size_t buffer : std::set(layer.inputs.begin(), layer.inputs.end()))
            m_Readers[buffer].push_back(index);
        m_Layers.push_back(std::move(layer));
    }
}

DlSystem::Dims NetworkTopology::GetOutputDimByBuffer(const std::string& buffer) const
{
    const auto found = m_BuffersToIdx.find(buffer);
    if (found == m_BuffersToIdx.end()) {
        // If the maps and lists disagree, this raises first with the more precise error. Otherwise
        // the missing name is reported below.
        Dump();
        Raise(ErrorCode::MissingBuffer, "Cannot find buffer ", buffer, " in output dim map.");
    }
    return m_Buffers[found->second].dims;
}

const Indices& NetworkTopology::OutputBufferToLayerWithInput(const std::string& buffer) const
{
    // A buffer that nothing reads gives an empty list, while an unknown name raises.
    return layersWithInputBuffer(BufferNameToIdx(buffer));
}

size_t NetworkTopology::BufferNameToIdx(const std::string& buffer) const
{
    const auto found = m_BuffersToIdx.find(buffer);
    if (found == m_BuffersToIdx.end())
        Raise(ErrorCode::MissingBuffer, "Cannot find buffer ", buffer,
              " in BuffersToIdx Network Topology map. error: no such name");
    return found->second;
}

const std::string& NetworkTopology::BufferIdxToName(size_t buffer) const
{
    if (buffer >= m_Buffers.size())
        Raise(ErrorCode::MissingBuffer, "Cannot find buffer idx ", buffer,
              " in Buffers Network Topology map. error:out of range");
    return m_Buffers[buffer].name;
}

const std::string& NetworkTopology::LayerIdxToName(size_t layer) const
{
    if (layer >= m_Layers.size())
        Raise(ErrorCode::LayerNotSet, "Cannot find layer idx ", layer,
              " in Layers Network Topology map. error:out of range");
    return m_Layers[layer].name;
}

std::vector<std::string> NetworkTopology::BuffersIdsToNames(const Indices& buffers) const
{
    std::vector<std::string> names;
    names.reserve(buffers.size());
    for (const size_t buffer : buffers)
        names.push_back(BufferIdxToName(buffer));
    return names;
}

void NetworkTopology::Dump() const
{
    CheckIndex(m_Buffers, m_BuffersToIdx);
    CheckIndex(m_Layers, m_LayersToIdx);
}

void NetworkTopology::AddNetwork(size_t start, size_t end, std::shared_ptr<INeuralNetwork> network,
                                 const std::vector<std::shared_ptr<ITransition>>& transitions)
{
    // The description is complete before it is stored, so a range that is refused leaves
    // m_Networks as it was. Storing one can invalidate iterators taken earlier from NetworksRange.
    NetworkDesc desc = populateNetworkDesc(start, end);
    desc.network = std::move(network);
    desc.transitions = transitions;
    m_Networks.push_back(std::move(desc));
}

NetworkDesc NetworkTopology::populateNetworkDesc(size_t start, size_t end) const
{
    // Suppose layer 1 reads buffer 0 and writes 1, layer 2 reads 1 and writes 2, and layer 3 reads
    // 1. For start 1 and end 3, {0, 1} is read and {1, 2} is written. The inputs are then {0}.
    // Buffer 2 is unread inside and buffer 1 is read outside, so the outputs are {1, 2}.
    NetworkDesc desc;
    for (size_t layer = start; layer < end; ++layer)
        desc.layers.push_back(layer);
    const auto [read, written] = getSortedBuffers(desc);

    desc.inputs = Difference(read, written);
    // A range without inputs is only logged, whereas one without outputs is refused below.
    if (desc.inputs.empty())
        DEBUG_LOG(DNN_RUNTIME, WARN,
                  "NetworkTopology::populateNetworkDesc network desc inputs is empty. Does this network have "
                  "data/input layer?");

    // Neither list is enough alone. The first finds final results that nothing reads, and the
    // second finds buffers read both inside and outside the range. A buffer that is in both
    // appears once in the union.
    const Indices unread = Difference(written, read);
    const Indices readOutside = ScanForOutputs(desc, start, end);
    std::set_union(unread.begin(), unread.end(), readOutside.begin(), readOutside.end(),
                   std::back_inserter(desc.outputs));
    // An empty range also ends here, since it writes nothing.
    if (desc.outputs.empty())
        Raise(ErrorCode::NetworkNoOutput, "Network has empty outputs");
    return desc;
}

std::pair<Indices, Indices> NetworkTopology::getSortedBuffers(const NetworkDesc& desc) const
{
    // The sets provide the order and uniqueness that the callers need. An index past the last
    // layer makes at() throw.
    std::set<size_t> read;
    std::set<size_t> written;
    for (const size_t index : desc.layers) {
        const LayerDesc& layer = m_Layers.at(index);
        read.insert(layer.inputs.begin(), layer.inputs.end());
        written.insert(layer.outputs.begin(), layer.outputs.end());
    }
    return {Indices(read.begin(), read.end()), Indices(written.begin(), written.end())};
}

// The buffers that the sub-network writes and a layer outside it reads, sorted.
Indices NetworkTopology::ScanForOutputs(const NetworkDesc& desc, size_t start, size_t end) const
{
    Indices outputs;
    for (const size_t buffer : getSortedBuffers(desc).second) {
        const Indices& readers = m_Readers[buffer];
        // Readers are numbered across the whole network, so one on either side of the range
        // counts. For the range from 1 up to 3, readers {2} keep a buffer internal, while {2, 3}
        // make it an output.
        if (std::any_of(readers.begin(), readers.end(), [&](size_t layer) { return layer < start || layer >= end; }))
            outputs.push_back(buffer);
    }
    return outputs;
}

} // namespace DnnRuntime
