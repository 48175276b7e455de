// One registered program: its text or its binary.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace cl {
class Program;
}

namespace DnnRuntime {

class GPUContext;

class GPUKernelSource {
public:
    enum class SourceType : uint32_t {
        Text = 0,
        Binary = 1,
        ComplementedText = 2, // every byte inverted
    };

    // Complemented text is decoded into a copy. Other data is not copied, and must outlive the source.
    GPUKernelSource(std::string kernelName, const void* data, size_t size, SourceType type);

    SourceType GetType() const { return m_Type; }
    const std::string& GetKernelName() const { return m_KernelName; }
    const unsigned char* GetData() const { return m_Type == SourceType::ComplementedText ? m_Storage.data() : m_Data; }
    size_t GetDataSize() const { return m_DataSize; }

    // Goes through the context's program cache.
    cl::Program BuildProgram(GPUContext& context) const;

private:
    SourceType m_Type;
    std::string m_KernelName;
    size_t m_DataSize;
    std::vector<unsigned char> m_Storage;
    const unsigned char* m_Data;
};

} // namespace DnnRuntime
