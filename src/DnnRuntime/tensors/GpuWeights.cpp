#include "DnnRuntime/tensors/GpuWeights.h"

#include "core/Span.h"

namespace DnnRuntime {

std::shared_ptr<GpuWeights> GpuWeights::Create(const std::shared_ptr<DlSystem::Span>& span)
{
    if (auto halves = std::dynamic_pointer_cast<DlSystem::HalfSpan>(span))
        return std::make_shared<GpuHalfWeights>(std::move(halves));
    return std::make_shared<GpuFloatWeights>(std::make_shared<DlSystem::FloatSpan>(*span));
}

const void* GpuFloatWeights::data() const
{
    return m_Span->data().get();
}

const DlSystem::Dims& GpuFloatWeights::extent() const
{
    return m_Span->extent();
}

const void* GpuHalfWeights::data() const
{
    return m_Span->data();
}

const DlSystem::Dims& GpuHalfWeights::extent() const
{
    return m_Span->extent();
}

} // namespace DnnRuntime
