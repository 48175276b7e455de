/*
 * Builds the part that all layer records have in common and settles how many output shapes a
 * record starts with.
 */
#include "core/network/Descriptor.h"

#include "Infrastructure/Logging/Log.h"

namespace DlSystem::LayerDescriptor {

Descriptor::Descriptor(std::string name, Shapes outputDims, int32_t id, Names inputs, Names outputs)
    : m_Name(std::move(name)), m_Id(id), m_Inputs(std::move(inputs.list)), m_Outputs(std::move(outputs.list)),
      m_OutputDims(std::move(outputDims.list))
{
    // Two outputs given the single shape {1, 7, 7, 8} each get a copy; without a shape, each gets
    // an empty Dims.
    if (m_OutputDims.size() != m_Outputs.size())
        m_OutputDims = std::vector<Dims>(m_Outputs.size(), m_OutputDims.empty() ? Dims() : m_OutputDims.front());
}

BufferType Descriptor::GetBufferType(const std::string& /*bufferName*/) const
{
    return BufferType::Default;
}

void Descriptor::Dump() const
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Descriptor name %s id %d", m_Name.c_str(), m_Id);
}

} // namespace DlSystem::LayerDescriptor
