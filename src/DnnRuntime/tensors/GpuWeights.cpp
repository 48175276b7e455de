/*
 * Wraps a layer's span so that its raw elements and shape can be read, or its values taken as
 * floats, whichever way they are stored. Create picks the wrapper from the span's dynamic type,
 * and that choice settles how ToFloats reads the data.
 */
#include "DnnRuntime/tensors/GpuWeights.h"

#include "core/Error.h"
#include "core/Half.h"
#include "core/Span.h"

#include <algorithm>

namespace DnnRuntime {

std::shared_ptr<GpuWeights> GpuWeights::Create(const std::shared_ptr<DlSystem::Span>& span)
{
    if (!span)
        DlSystem::Raise(DlSystem::ErrorCode::GpuLayerParamInvalid, "A layer lacks its weights");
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

std::vector<float> GpuFloatWeights::ToFloats() const
{
    const float* values = m_Span->data().get();
    // Create wraps other kinds of span as floats too, so the span's own precision is checked
    // before its data is copied as such.
    if (!values || m_Span->precision() != precision())
        DlSystem::Raise(DlSystem::ErrorCode::TensorCastFailed, "The weights are not floats");
    return {values, values + m_Span->size()};
}

const void* GpuHalfWeights::data() const
{
    return m_Span->data();
}

const DlSystem::Dims& GpuHalfWeights::extent() const
{
    return m_Span->extent();
}

std::vector<float> GpuHalfWeights::ToFloats() const
{
    std::vector<float> values(m_Span->size());
    // Each half is widened by itself, so 0x3C00 becomes 1.0f. The vector is sized beforehand
    // because transform does not grow it.
    std::transform(m_Span->data(), m_Span->data() + values.size(), values.begin(), DlSystem::HalfToFloat);
    return values;
}

} // namespace DnnRuntime
