// A layer's weights as kernels and tensors see them: a shape over floats or halves, shared with the layer's span.
#pragma once

#include "core/Dims.h"
#include "core/Precision.h"

#include <memory>
#include <vector>

namespace DlSystem {
class Span;
class FloatSpan;
class HalfSpan;
} // namespace DlSystem

namespace DnnRuntime {

class GpuWeights {
public:
    // Half weights over a HalfSpan. The data of any other span is taken as floats, without conversion.
    static std::shared_ptr<GpuWeights> Create(const std::shared_ptr<DlSystem::Span>& span);

    virtual ~GpuWeights() = default;

    virtual const void* data() const = 0;
    virtual const DlSystem::Dims& extent() const = 0;
    virtual DlSystem::Precision precision() const = 0;

    // In elements. Weights without dimensions are a single value.
    size_t size() const { return extent().empty() ? 1 : DlSystem::DimSize(extent()); }

    // A copy. Raises TensorCastFailed unless the weights are floats or halves.
    virtual std::vector<float> ToFloats() const = 0;
};

// Null for a layer that has no such span.
inline std::shared_ptr<GpuWeights> OptionalWeights(const std::shared_ptr<DlSystem::Span>& span)
{
    return span ? GpuWeights::Create(span) : nullptr;
}

class GpuFloatWeights final : public GpuWeights {
public:
    explicit GpuFloatWeights(std::shared_ptr<DlSystem::FloatSpan> span) : m_Span(std::move(span)) {}

    const void* data() const override;
    const DlSystem::Dims& extent() const override;
    DlSystem::Precision precision() const override { return DlSystem::Precision::Float32; }
    std::vector<float> ToFloats() const override;

private:
    std::shared_ptr<DlSystem::FloatSpan> m_Span;
};

class GpuHalfWeights final : public GpuWeights {
public:
    explicit GpuHalfWeights(std::shared_ptr<DlSystem::HalfSpan> span) : m_Span(std::move(span)) {}

    const void* data() const override;
    const DlSystem::Dims& extent() const override;
    DlSystem::Precision precision() const override { return DlSystem::Precision::Float16; }
    std::vector<float> ToFloats() const override;

private:
    std::shared_ptr<DlSystem::HalfSpan> m_Span;
};

} // namespace DnnRuntime
