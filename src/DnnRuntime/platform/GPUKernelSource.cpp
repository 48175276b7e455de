/*
 * Holds a program's data and hands it to the context's build method for its type. Complemented
 * text is decoded on construction, so both kinds of text are built alike.
 */
#include "DnnRuntime/platform/GPUKernelSource.h"

#include "DnnRuntime/platform/GPUContext.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace DnnRuntime {

GPUKernelSource::GPUKernelSource(std::string kernelName, const void* data, size_t size, SourceType type)
    : m_Type(type), m_KernelName(std::move(kernelName)), m_DataSize(size),
      m_Data(static_cast<const unsigned char*>(data))
{
    // Inverting restores the text at the same length: 0xDC becomes 0x23, a '#'. GetData looks up
    // m_Storage on each call, so a copied source reads its own text.
    if (type == SourceType::ComplementedText) {
        m_Storage.resize(size);
        std::transform(m_Data, m_Data + size, m_Storage.begin(), std::bit_not<unsigned char>());
    }
}

cl::Program GPUKernelSource::BuildProgram(GPUContext& context) const
{
    switch (m_Type) {
    case SourceType::Text:
    case SourceType::ComplementedText:
        return context.BuildProgramFromSource(m_KernelName, reinterpret_cast<const char*>(GetData()), m_DataSize);
    case SourceType::Binary: return context.BuildProgramFromBinary(m_KernelName, GetData(), m_DataSize);
    }
    return {};
}

} // namespace DnnRuntime
