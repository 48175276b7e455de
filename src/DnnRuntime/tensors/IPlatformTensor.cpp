/*
 * Keeps a tensor's dimensions, element count and strides in step, and writes any iterable tensor
 * to a stream. SetDims derives the count and strides together, so dimensions should change through
 * it alone. Serialization relies on the iterators of the subclass, since the ones here just raise.
 */
#include "DnnRuntime/tensors/IPlatformTensor.h"

#include "DnnRuntime/tensors/TensorStream.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using vtu::DlSystem::ITensorItr;
using vtu::DlSystem::TensorShape;

namespace {

[[noreturn]] void RaiseNotIterable()
{
    DlSystem::Raise(ErrorCode::IterationNotSupported, "Iteration unsupported for this tensor type.");
}

// Counts dimensions above 1, but gives at least 1 for a shape that has any: 1x5x3 yields 2, 1x1
// yields 1, and rank 0 yields 0.
size_t CountNonTrivial(const size_t* dims, size_t rank)
{
    const auto count = static_cast<size_t>(std::count_if(dims, dims + rank, [](size_t dim) { return dim > 1; }));
    return count == 0 && rank != 0 ? 1 : count;
}

} // namespace

Dims IPlatformTensor::calcStrides(const Dims& dims)
{
    Dims strides(dims.size());
    size_t stride = 1;
    // Runs from the innermost axis outwards, so that each stride is the product of the dimensions
    // after it: 2x3x4 gives 12, 4, 1.
    for (size_t axis = dims.size(); axis-- > 0;) {
        strides[axis] = stride;
        stride *= dims[axis];
    }
    return strides;
}

void IPlatformTensor::SetDims(const Dims& dims)
{
    m_Dims = dims;
    m_Size = DlSystem::DimSize(m_Dims);
    m_Strides = calcStrides(m_Dims);
}

size_t IPlatformTensor::GetStorageCount() const
{
    // Without dimensions the count alone decides, and otherwise the larger of the two, so that
    // storage falls short of neither.
    return m_Dims.empty() ? m_Size : std::max(m_Size, DlSystem::SaturatedProduct(m_Dims));
}

TensorShape IPlatformTensor::getShape() const
{
    return TensorShape(m_Dims);
}

void IPlatformTensor::serialize(std::ostream& stream) const
{
    // The header is the version, the rank, the dimensions and the strides, so a 2x3 tensor has six
    // 32-bit integers before its six floats. Dimensions and strides must fit in an int32_t.
    WriteInt32(stream, kTensorStreamVersion);
    WriteInt32(stream, static_cast<int32_t>(m_Dims.size()));
    for (const size_t dim : m_Dims)
        WriteInt32(stream, static_cast<int32_t>(dim));
    for (const size_t stride : m_Strides)
        WriteInt32(stream, static_cast<int32_t>(stride));

    const ITensorItr<true> last = cend();
    for (ITensorItr<true> element = cbegin(); element != last; ++element) {
        const float value = *element;
        stream.write(reinterpret_cast<const char*>(&value), sizeof(value));
    }
}

// Subclasses that can walk their elements override these defaults; the others need no code, and a
// caller gets an error instead of an empty range.
ITensorItr<false> IPlatformTensor::begin()
{
    RaiseNotIterable();
}

ITensorItr<false> IPlatformTensor::end()
{
    RaiseNotIterable();
}

ITensorItr<true> IPlatformTensor::cbegin() const
{
    RaiseNotIterable();
}

ITensorItr<true> IPlatformTensor::cend() const
{
    RaiseNotIterable();
}

std::unique_ptr<DlSystem::ITensorItrImpl> IPlatformTensor::getItrImpl() const
{
    RaiseNotIterable();
}

size_t DimNonTrivial(const Dims& dims)
{
    return CountNonTrivial(dims.data(), dims.size());
}

size_t DimNonTrivial(const TensorShape& shape)
{
    return CountNonTrivial(shape.getDimensions(), shape.rank());
}

} // namespace DnnRuntime
