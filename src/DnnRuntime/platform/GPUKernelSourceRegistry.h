// Where kernels find their programs: binaries by kernel name and tier, texts by kernel name for every tier.
#pragma once

#include "DnnRuntime/platform/GPUKernelSource.h"
#include "DnnRuntime/platform/GpuTier.h"

#include <map>
#include <string>
#include <tuple>

namespace DnnRuntime {

struct GPUKernelSourceRegistryKey {
    std::string name;
    GpuTier tier;

    bool operator<(const GPUKernelSourceRegistryKey& other) const
    {
        return std::tie(name, tier) < std::tie(other.name, other.tier);
    }
};

// It has no lock: it is filled while the library loads and only read afterwards.
class GPUKernelSourceRegistry {
public:
    using Sources = std::map<std::string, GPUKernelSource>;
    using Binaries = std::map<GPUKernelSourceRegistryKey, GPUKernelSource>;

    static GPUKernelSourceRegistry& GetInstance();

    // A key takes a binary and a name takes a text. Neither replaces an entry.
    void Add(const GPUKernelSourceRegistryKey& key, const GPUKernelSource& source);
    void Add(const std::string& name, const GPUKernelSource& source);

    bool HasBinary(const GPUKernelSourceRegistryKey& key) const { return m_Binaries.count(key) != 0; }
    bool HasSource(const std::string& name) const { return m_Sources.count(name) != 0; }
    bool Has(const GPUKernelSourceRegistryKey& key) const { return HasBinary(key) || HasSource(key.name); }

    // The tier's binary if there is one, and else the text.
    const GPUKernelSource& Get(const GPUKernelSourceRegistryKey& key) const;
    const GPUKernelSource& GetSource(const std::string& name) const;
    const GPUKernelSource& GetBinary(const GPUKernelSourceRegistryKey& key) const;

    size_t getSize() const { return m_Sources.size() + m_Binaries.size(); }
    void Clear();

    const Sources& DebugGetSources() const { return m_Sources; }
    const Binaries& DebugGetBinaries() const { return m_Binaries; }

private:
    Sources m_Sources;
    Binaries m_Binaries;
};

} // namespace DnnRuntime
