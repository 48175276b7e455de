/*
 * Keeps the registered programs in two maps, binaries by name and tier and texts by name, and
 * looks them up for kernels. Add checks the type of a source before storing a copy, so each map
 * holds only its own kind. Lookups return references into the maps, which stay valid until Clear.
 */
#include "DnnRuntime/platform/GPUKernelSourceRegistry.h"

#include "core/Error.h"

namespace DnnRuntime {

using DlSystem::ErrorCode;
using DlSystem::Raise;
using SourceType = GPUKernelSource::SourceType;

GPUKernelSourceRegistry& GPUKernelSourceRegistry::GetInstance()
{
    // Created on first use, so code that registers programs during static initialisation finds it
    // ready, whatever the order.
    static GPUKernelSourceRegistry registry;
    return registry;
}

void GPUKernelSourceRegistry::Add(const GPUKernelSourceRegistryKey& key, const GPUKernelSource& source)
{
    if (source.GetType() != SourceType::Binary)
        Raise(ErrorCode::InsertFailed, "Binary-type Kernel insertion into source registry failed due to invalid key.");
    // emplace leaves an existing entry alone and reports false, so a duplicate key raises.
    if (!m_Binaries.emplace(key, source).second)
        Raise(ErrorCode::InsertFailed, "Kernel binary insertion into binary registry failed.");
}

void GPUKernelSourceRegistry::Add(const std::string& name, const GPUKernelSource& source)
{
    if (source.GetType() != SourceType::Text && source.GetType() != SourceType::ComplementedText)
        Raise(ErrorCode::InsertFailed, "String-type kernel insertion into source registry failed due to invalid key.");
    if (!m_Sources.emplace(name, source).second)
        Raise(ErrorCode::InsertFailed, "Kernel source insertion into source registry failed.");
}

const GPUKernelSource& GPUKernelSourceRegistry::Get(const GPUKernelSourceRegistryKey& key) const
{
    // A binary for exactly this tier wins. Otherwise the tier is dropped from the search, as one
    // text serves them all.
    if (HasBinary(key))
        return m_Binaries.at(key);
    if (!HasSource(key.name))
        Raise(ErrorCode::GpuKernelNotSet, "No kernel source for ", key.name, " found.");
    return m_Sources.at(key.name);
}

const GPUKernelSource& GPUKernelSourceRegistry::GetSource(const std::string& name) const
{
    if (!HasSource(name))
        Raise(ErrorCode::GpuKernelNotSet, "No string kernel source for ", name, " found.");
    return m_Sources.at(name);
}

const GPUKernelSource& GPUKernelSourceRegistry::GetBinary(const GPUKernelSourceRegistryKey& key) const
{
    if (!HasBinary(key))
        Raise(ErrorCode::GpuKernelNotSet, "No binary kernel source for ", key.name, " found.");
    return m_Binaries.at(key);
}

void GPUKernelSourceRegistry::Clear()
{
    m_Sources.clear();
    m_Binaries.clear();
}

} // namespace DnnRuntime
