// A GPU context, and the host data that the tensor tests move through it.
#pragma once

#include "DnnRuntime/platform/GPUContext.h"
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/GPUBufferTensor.h"
#include "DnnRuntime/tensors/GpuWeights.h"
#include "DnnRuntime/tensors/WeightTransform.h"
#include "core/Half.h"
#include "core/Span.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Precision;
using Floats = std::vector<float>;

// The context is a member, so each test gets a new one, and every staging buffer below is made in
// it.
class TensorFixture : public testing::Test {
protected:
    // What the GPU sees at the start of a buffer, whatever the host may do with it.
    template <typename T>
    std::vector<T> ReadOnGpu(const cl::Memory& buffer, size_t count)
    {
        // The result passes through a staging buffer, so the buffer under test is never mapped
        // here. The copy has to be queued before the staging buffer is mapped, and the values are
        // copied into the vector before that buffer goes away.
        GPUBufferTensorImpl<T> staging(m_Context, {count}, 0);
        CopyOnGpu(buffer, staging.getMemory(), count * sizeof(T));
        const T* values = staging.ensureMappedPtr();
        return {values, values + count};
    }

    void WriteOnGpu(const cl::Memory& buffer, const Floats& values)
    {
        GPUBufferTensorImpl<float> staging(m_Context, {values.size()}, 0);
        std::copy(values.begin(), values.end(), staging.ensureMappedPtr());
        // OpenCL leaves the result undefined when a command reads a buffer that is still mapped
        // for writing, so the unmapping comes before the copy.
        staging.unmapMemory(false);
        CopyOnGpu(staging.getMemory(), buffer, values.size() * sizeof(float));
    }

    void CopyOnGpu(const cl::Memory& from, const cl::Memory& to, size_t bytes)
    {
        // The copy is only queued here, with no event to wait for. A staging buffer may be
        // released right afterwards, because OpenCL keeps a memory object until the commands that
        // use it have finished.
        EXPECT_EQ(clEnqueueCopyBuffer(m_Context->GetCommandQueue()(), from(), to(), 0, 0, bytes, 0, nullptr, nullptr),
                  CL_SUCCESS);
    }

    std::shared_ptr<GPUContext> m_Context = std::make_shared<GPUContext>();
};

// 1, 2, ... 251, 1, ...: exact in every element type, never zero, and with a period that no dimension here divides.
inline CpuFloatTensor Counting(const Dims& dims)
{
    CpuFloatTensor tensor(dims);
    // Element 250 gets 251 and element 251 starts again at 1.
    for (size_t i = 0; i < tensor.getSize(); ++i)
        tensor.data()[i] = static_cast<float>(i % 251 + 1);
    return tensor;
}

inline Floats Values(const CpuFloatTensor& tensor)
{
    return {tensor.data(), tensor.data() + tensor.getSize()};
}

// The host shape is passed separately, so it can differ from the shape of the GPU tensor.
inline void FillCounting(IGPUTensor& tensor, const Dims& hostDims)
{
    const CpuFloatTensor host = Counting(hostDims);
    tensor.copyFrom(&host);
}

inline std::shared_ptr<GpuWeights> CountingWeights(const Dims& dims, Precision precision = Precision::Float32)
{
    const Floats values = Values(Counting(dims));
    // Any precision other than Float32 takes the half-float path below.
    if (precision == Precision::Float32)
        return GpuWeights::Create(std::make_shared<DlSystem::FloatSpan>(dims, values.data(), values.size()));

    auto span = std::make_shared<DlSystem::HalfSpan>(dims);
    std::transform(values.begin(), values.end(), span->data(), DlSystem::FloatToHalf);
    return GpuWeights::Create(span);
}

// Makes one write per transform, at a position fixed on construction. It ignores the dimensions it
// is given, so a test can choose any source, row and column.
struct SingleWrite : WeightTransform {
    SingleWrite(int source, size_t row, size_t column) : source(source), row(row), column(column) {}
    void transform(const Dims&, WeightWriter& write) override { write(source, row, column); }

    int source;
    size_t row;
    size_t column;
};

} // namespace DnnRuntime
