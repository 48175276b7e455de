// A cache of compiled programs, which spares a context from compiling the same text twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DnnRuntime {

class IKernelRepository {
public:
    // Empty when nothing is stored under the key.
    virtual std::vector<uint8_t> Fetch(const std::string& key) = 0;
    virtual void Store(const std::string& key, std::unique_ptr<uint8_t[]>&& data, size_t size) = 0;
    // Writes the repository out.
    virtual void Sync() = 0;
    virtual ~IKernelRepository() = default;
};

} // namespace DnnRuntime
