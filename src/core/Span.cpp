/*
 * Builds the spans that hold weights and constants, and fits a fixed-point encoding to float data.
 * The float constructors fill a shared block, while a half span keeps its values in its own
 * vector. The encoding reads the shared block, so it needs a span that has one.
 */
#include "core/Span.h"

#include "core/Error.h"
#include "core/Saturate.h"

#include <algorithm>
#include <cmath>

namespace DlSystem {
namespace {

// The values start at zero, and the pointer keeps the array deleter although its type becomes
// void.
std::shared_ptr<void> AllocateFloats(size_t count)
{
    return std::shared_ptr<float[]>(std::make_unique<float[]>(count));
}

std::shared_ptr<void> CopyFloats(const Dims& dims, const float* values, size_t count)
{
    if (SaturatedProduct(dims) != count)
        Raise(ErrorCode::SizeMismatch, "Mismatch between extent and array size");

    std::shared_ptr<void> data = AllocateFloats(count);
    std::copy_n(values, count, static_cast<float*>(data.get()));
    return data;
}

} // namespace

Span::Span(Dims dims, Precision precision, std::shared_ptr<void> data, size_t count)
    : m_Precision(precision), m_Data(std::move(data)), m_Count(count), m_Extent(std::move(dims))
{}

std::pair<int8_t, int32_t> Span::get_weight_encoding() const
{
    // The block is untyped, so the element code must vouch for the cast below.
    if (m_Precision != Precision::Float32 || !m_Data)
        Raise(ErrorCode::InvalidFixedPointParam, "A weight encoding needs a span that holds float data");

    const auto* values = static_cast<const float*>(m_Data.get());
    double sum = 0.0;
    double sumOfSquares = 0.0;
    for (size_t i = 0; i < m_Count; ++i) {
        sum += values[i];
        sumOfSquares += values[i] * values[i];
    }

    // An empty span divides by one, not zero.
    const auto count = static_cast<double>(std::max<size_t>(m_Count, 1));
    const auto mean = static_cast<float>(sum / count);
    // Rounding can take the variance of nearly equal values below zero.
    const double variance = std::max(sumOfSquares / count - mean * mean, 0.0);
    const auto deviation = static_cast<float>(std::sqrt(variance));

    constexpr float kSpread = 3.0F;
    constexpr float kStepPerRange = 0.00023F;
    constexpr int64_t kValueBits = 15;
    // With mean 0 and deviation 1 the step is 0.00069, whose base-2 logarithm of about -10.5
    // rounds up to -10. That gives 10 fractional bits and 15 - 10 = 5 integer bits.
    const float logStep = std::log((std::fabs(mean) + deviation) * kSpread * kStepPerRange);
    const auto fractionalBits = SaturateCast<int32_t>(-std::ceil(logStep / M_LN2));
    return {static_cast<int8_t>(kValueBits - fractionalBits), fractionalBits};
}

FloatSpan::FloatSpan(const Dims& dims, const float* values, size_t count)
    : Span(dims, Precision::Float32, CopyFloats(dims, values, count), count)
{}

FloatSpan::FloatSpan(const Dims& dims) : Span(dims, Precision::Float32, AllocateFloats(DimSize(dims)), DimSize(dims)) {}

HalfSpan::HalfSpan(const Dims& dims, const uint16_t* values) : HalfSpan(dims)
{
    std::copy_n(values, m_Values.size(), m_Values.begin());
}

// The base part is built first, so size() is already valid when it sets the vector's length.
HalfSpan::HalfSpan(const Dims& dims) : Span(dims, Precision::Float16, nullptr, DimSize(dims)), m_Values(size()) {}

} // namespace DlSystem
