// A tensor on the host, as tests make inputs, references compute and results are compared.
#pragma once

#include "core/Dims.h"
#include "core/Span.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace test {

using DlSystem::Dims;

struct Tensor {
    Tensor() = default;
    explicit Tensor(Dims shape) : dims(std::move(shape)), values(DlSystem::DimSize(dims)) {}
    Tensor(Dims shape, std::vector<double> data) : dims(std::move(shape)), values(std::move(data)) {}

    // The last four dimensions, with 1 for those that the tensor lacks.
    size_t Batch() const { return DlSystem::BatchSize(dims, 3); }
    size_t Height() const { return DlSystem::IndexBackward(dims, 2, 1); }
    size_t Width() const { return DlSystem::IndexBackward(dims, 1, 1); }
    size_t Channels() const { return DlSystem::IndexBackward(dims, 0, 1); }

    double& At(size_t n, size_t y, size_t x, size_t c)
    {
        return values.at(((n * Height() + y) * Width() + x) * Channels() + c);
    }
    double At(size_t n, size_t y, size_t x, size_t c) const { return const_cast<Tensor&>(*this).At(n, y, x, c); }

    // With one entry for each dimension.
    double& At(const Dims& index);
    double At(const Dims& index) const { return const_cast<Tensor&>(*this).At(index); }

    Dims dims;
    std::vector<double> values; // row-major
};

// Visits every index of the shape, in row-major order.
void ForEachIndex(const Dims& dims, const std::function<void(const Dims& index)>& visit);
Tensor Generate(const Dims& dims, const std::function<double(const Dims& index)>& valueAt);
Tensor Map(Tensor tensor, const std::function<double(double)>& function);

// The values of these two are exact in half. Those of Distinct repeat only after 30,000 elements, and none is 0.
Tensor Random(const Dims& dims, unsigned seed = 1, double low = -1, double high = 1);
Tensor Distinct(const Dims& dims);

DlSystem::SpanPtr ToSpan(const Tensor& tensor, DlSystem::Precision precision = DlSystem::Precision::Float32);

// The same shape, and every value within tolerance * (1 + |expected|). Infinities and NaNs must agree.
testing::AssertionResult Matches(const Tensor& actual, const Tensor& expected, double tolerance = 0);

} // namespace test
