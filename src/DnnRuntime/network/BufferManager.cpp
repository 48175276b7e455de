/*
 * Keeps tensors in maps keyed by the index that the configuration gives a buffer name, so names
 * are turned into indices on the way in and back into names for listings. The Add methods share
 * one Register step, which replaces an earlier entry. The host lookups share FindHostBuffer, which
 * prefers a shadow to the runtime buffer and raises if it ends without a tensor. The sets of input
 * and output names are filled by the constructor alone and do not depend on which tensors have
 * been added.
 */
#include "DnnRuntime/network/BufferManager.h"

#include "DnnRuntime/network/Config.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"

#include <cinttypes>

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;
using DlSystem::Raise;

uint32_t BufferToIdx(const Config& config, const std::string& name)
{
    return static_cast<uint32_t>(config.BufferNameToIdx(name));
}

const std::string& IdxToBuffer(const Config& config, uint32_t index)
{
    return config.BufferIdxToName(index);
}

// For constant and mutable maps alike.
template <typename Map>
auto FindHostBuffer(const Config& config, const std::string& name, Map& shadows, Map& buffers)
{
    const uint32_t index = BufferToIdx(config, name);
    // The key alone decides which map is used, so a shadow entry that holds an empty pointer is
    // chosen and raises below instead of giving way to the runtime buffer. With index 3 in both
    // maps the shadow is returned; with 3 only in `buffers`, the runtime tensor is.
    Map& holder = shadows.count(index) != 0 ? shadows : buffers;
    const auto found = holder.find(index);
    if (found == holder.end())
        Raise(ErrorCode::MissingBuffer, "Failed to find host buffer name ", name);
    if (!found->second)
        Raise(ErrorCode::MissingBuffer, "Failed to find platform tensor of name ", name);
    return found;
}

} // namespace

BufferManager::BufferManager(const Config& config, const std::vector<std::string>& inputs,
                             const std::vector<std::string>& outputs)
    : m_Config(config)
{
    // Only indices are stored, so a name listed twice is kept once and no tensor need exist yet.
    for (const std::string& name : inputs)
        m_InputNames.insert(BufferToIdx(config, name));
    for (const std::string& name : outputs)
        m_OutputNames.insert(BufferToIdx(config, name));
}

void BufferManager::AddBuffer(const std::string& name, TensorPtr tensor)
{
    Register(m_Buffers, "AddBuffer", name, std::move(tensor));
}

void BufferManager::AddHostInputBuffer(const std::string& name, TensorPtr tensor, InputType type)
{
    Register(m_HostInputBuffers, "AddHostInputBuffer", name, std::move(tensor));
    // Set after Register, which raises for an unknown name before either map changes. A repeated
    // call replaces the type together with the tensor, so the two maps hold the same keys.
    m_HostInputTypes[BufferToIdx(m_Config, name)] = type;
}

void BufferManager::AddHostOutputBuffer(const std::string& name, TensorPtr tensor)
{
    // Logged before the call below, because moving from `tensor` leaves it empty.
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "BufferManager::AddHostOutputBuffer(IPlatformTensor) name %s ptr 0x%" PRIxPTR,
              name.c_str(), reinterpret_cast<uintptr_t>(tensor.get()));
    Register(m_HostOutputBuffers, "AddHostOutputBuffer", name, std::move(tensor));
}

BufferManager::TensorPtr BufferManager::GetHostBuffer(const std::string& name, const BufferMap& shadows) const
{
    // Runs before the search, so it is already done when a missing buffer raises.
    Dump();
    return FindHostBuffer(m_Config, name, shadows, m_Buffers)->second;
}

// The iterator may point into `shadows` or into m_Buffers, so a caller must not compare it with
// the end of `shadows` or erase through that map without knowing which one it came from. Assigning
// through it changes the manager's own entry.
BufferManager::BufferMap::iterator BufferManager::GetHostBufferIter(const std::string& name, BufferMap& shadows)
{
    Dump();
    return FindHostBuffer(m_Config, name, shadows, m_Buffers);
}

BufferManager::BufferMap::iterator BufferManager::GetHostInputBufferIter(const std::string& name)
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "BufferManager::GetHostInputBuffer for name %s", name.c_str());
    return GetHostBufferIter(name, m_HostInputBuffers);
}

BufferManager::InputType BufferManager::GetHostInputBufferType(const std::string& name) const
{
    const auto found = m_HostInputTypes.find(BufferToIdx(m_Config, name));
    // There is no fallback to the runtime buffers here: a name added only with AddBuffer has a
    // tensor for GetHostInputBuffer but raises when asked for its type.
    if (found == m_HostInputTypes.end())
        Raise(ErrorCode::MissingBuffer, "Failed to find host input buffer type for name ", name);
    return found->second;
}

std::string BufferManager::GetHostBufferName(unsigned index) const
{
    return IdxToBuffer(m_Config, index);
}

DlSystem::Dims BufferManager::GetOutputDimByName(const std::string& name) const
{
    // Only the runtime buffers are searched, so a name that has just a host shadow gives empty
    // dimensions. An entry with an empty pointer counts as missing too.
    if (const TensorPtr tensor = FindBuffer(name))
        return tensor->getDimensions();
    DEBUG_LOG(DNN_RUNTIME, ERROR, "BufferManager::GetOutputDimByName cannot find name %s", name.c_str());
    return {};
}

BufferManager::NameSet BufferManager::GetHostInputNames() const
{
    NameSet names;
    // These are the inputs for which a host tensor was added, whereas GetInputNames gives the list
    // passed to the constructor.
    for (const auto& [index, tensor] : m_HostInputBuffers)
        names.insert(IdxToBuffer(m_Config, index));
    return names;
}

void BufferManager::Dump() const
{
    const auto dumpBuffers = [this](const char* title, const BufferMap& buffers) {
        DebugLog::Use("BufferManager::Dump %s", title);
        for (const auto& [index, tensor] : buffers)
            DebugLog::Use("%s %p", IdxToBuffer(m_Config, index).c_str(), static_cast<const void*>(tensor.get()));
    };
    const auto dumpNames = [this](const char* title, const std::set<uint32_t>& indices) {
        DebugLog::Use("BufferManager::Dump %s", title);
        for (const uint32_t index : indices)
            DebugLog::Use("%s", IdxToBuffer(m_Config, index).c_str());
    };
    dumpBuffers("m_Buffers", m_Buffers);
    dumpBuffers("m_HostInputBuffers", m_HostInputBuffers);
    dumpBuffers("m_HostOutputBuffers", m_HostOutputBuffers);
    dumpNames("m_InputNames", m_InputNames);
    dumpNames("m_OutputNames", m_OutputNames);
}

void BufferManager::Register(BufferMap& buffers, const char* operation, const std::string& name, TensorPtr tensor)
{
    // The second member is false when the index was already present, and by then the new tensor
    // has taken the old one's place, so the warning reports a finished replacement. The manager's
    // share of the old tensor is given up here.
    if (!buffers.insert_or_assign(BufferToIdx(m_Config, name), std::move(tensor)).second)
        DEBUG_LOG(DNN_RUNTIME, WARN, "BufferManager::%s already exists %s", operation, name.c_str());
}

BufferManager::TensorPtr BufferManager::FindBuffer(const std::string& name) const
{
    const auto found = m_Buffers.find(BufferToIdx(m_Config, name));
    return found == m_Buffers.end() ? nullptr : found->second;
}

// The indices arrive in numeric order but the result is sorted by name: indices 2 and 5 standing
// for "b" and "a" give "a", "b".
BufferManager::NameSet BufferManager::NamesOf(const std::set<uint32_t>& indices) const
{
    NameSet names;
    for (const uint32_t index : indices)
        names.insert(IdxToBuffer(m_Config, index));
    return names;
}

} // namespace DnnRuntime
