// Rearranges weights on their way into a GPU tensor: a transform says which weight goes where, a writer stores it.
#pragma once

#include "core/Dims.h"

#include <array>
#include <cstddef>

namespace DnnRuntime {

// What a transform calls once per destination position, as write(source, row, column). `source` indexes the weights in
// row-major order, and kZero asks for a zero. A row is an image row, or the last two dimensions of a buffer.
//
// Networks have millions of weights, so the call is inline and only notes the position; the typed code that checks,
// converts and stores them runs once per batch.
class WeightWriter {
public:
    static constexpr std::ptrdiff_t kZero = -1;

    struct Placement {
        std::ptrdiff_t source;
        size_t row;
        size_t column;
    };

    virtual ~WeightWriter() = default;

    // Any integer type serves as `source`.
    template <typename Index>
    void operator()(Index source, size_t row, size_t column)
    {
        m_Pending[m_NumPending] = {static_cast<std::ptrdiff_t>(source), row, column};
        if (++m_NumPending == m_Pending.size())
            Flush();
    }

    // For the writer's owner, once the transform has returned.
    void Flush()
    {
        const size_t count = m_NumPending;
        m_NumPending = 0;
        Store(m_Pending.data(), count);
    }

private:
    virtual void Store(const Placement* placements, size_t count) = 0;

    std::array<Placement, 256> m_Pending{};
    size_t m_NumPending = 0;
};

class WeightTransform {
public:
    virtual ~WeightTransform() = default;

    // Positions that are not written keep their contents, so padding has to be written as zeros.
    virtual void transform(const DlSystem::Dims& weightDims, WeightWriter& write) = 0;
};

// Extends every row of a matrix with zeros.
class PadWeights2D final : public WeightTransform {
public:
    explicit PadWeights2D(size_t paddedColumns) : m_PaddedColumns(paddedColumns) {}

    void transform(const DlSystem::Dims& weightDims, WeightWriter& write) override;

private:
    size_t m_PaddedColumns;
};

} // namespace DnnRuntime
