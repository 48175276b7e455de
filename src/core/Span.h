// The holders of weights, biases and constants: a shape, an element code and the data.
#pragma once

#include "core/Dims.h"
#include "core/FixedPointParms.h"
#include "core/Precision.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace DlSystem {

// Copies share the data and nothing else.
class Span {
public:
    Span(Dims dims, Precision precision, std::shared_ptr<void> data, size_t count);
    Span(const Span&) = default;
    Span& operator=(const Span&) = default;
    virtual ~Span() = default;

    const Dims& extent() const { return m_Extent; }
    // 0 for an axis that the span does not have.
    size_t extent(size_t axis) const { return axis < m_Extent.size() ? m_Extent[axis] : 0; }
    Precision precision() const { return m_Precision; }
    // In elements.
    size_t size() const { return m_Count; }

    // A 16-bit fixed-point encoding fitted to the mean and deviation of float data: (integer bits, fractional bits).
    std::pair<int8_t, int32_t> get_weight_encoding() const;

    // Present only for quantised data.
    std::optional<FixedPointParms> quantization;

protected:
    const std::shared_ptr<void>& SharedData() const { return m_Data; }

private:
    Precision m_Precision;
    std::shared_ptr<void> m_Data;
    size_t m_Count;
    Dims m_Extent;
};

using SpanPtr = std::shared_ptr<Span>;

class FloatSpan : public Span {
public:
    // Shares the other span's data, whatever its precision; nothing is converted.
    explicit FloatSpan(const Span& other) : Span(other) {}
    // Copies the values. An empty shape holds one.
    FloatSpan(const Dims& dims, const float* values, size_t count);
    explicit FloatSpan(const Dims& dims);

    std::shared_ptr<float> data() const { return std::static_pointer_cast<float>(SharedData()); }

    // Float data is ready as it is.
    void setup() {}
};

// Owns its binary16 values, so the Span part has no data.
class HalfSpan : public Span {
public:
    HalfSpan(const Dims& dims, const uint16_t* values);
    explicit HalfSpan(const Dims& dims);

    uint16_t* data() { return m_Values.data(); }
    const uint16_t* data() const { return m_Values.data(); }

private:
    std::vector<uint16_t> m_Values;
};

} // namespace DlSystem
