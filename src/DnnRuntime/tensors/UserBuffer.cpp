/*
 * Implements the checks and default copies shared by user buffers, and the packed
 * UniformUserBuffer. Copies between a buffer and a CpuFloatTensor go through the virtual float
 * copies, so a class that overrides those gets the tensor copies as well. Strides here are in
 * bytes, while tensors count theirs in elements. Covers() is the bounds check on which the
 * element-by-element mapping relies.
 */
#include "DnnRuntime/tensors/UserBuffer.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "core/Error.h"

#include <algorithm>
#include <cstring>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Precision;
using vtu::DlSystem::TensorShape;

// For {2, 3, 4} and 4-byte elements, the element strides {12, 4, 1} become {48, 16, 4}.
TensorShape calcStrides(const Dims& dims, size_t elementSize)
{
    Dims strides = IPlatformTensor::calcStrides(dims);
    for (size_t& stride : strides)
        stride *= elementSize;
    return TensorShape(strides);
}

bool UserBuffer::setBufferAddress(void* address)
{
    m_Address = address;
    return true;
}

// Only the total size is compared, not the strides, so this suits packed copies.
void* UserBuffer::getCheckedPtr(size_t bytes) const
{
    if (!m_Address)
        DlSystem::Raise(ErrorCode::TensorCastFailed, "UserBuffer of type ", TypeDesc(), " has no address");
    if (m_Size < bytes)
        DlSystem::Raise(ErrorCode::TensorCastFailed, "UserBuffer of type ", TypeDesc(), " holds ", m_Size,
                        " bytes, but ", bytes, " are needed");
    return m_Address;
}

void UserBuffer::RaiseUnsupportedCopy(const char* direction) const
{
    // This code has no entry in the error table.
    constexpr ErrorCode kCopyNotSupported = DlSystem::UInt32ToEnum(216);
    DlSystem::Raise(kCopyNotSupported, "UserBuffer of type ", TypeDesc(), " does not support copy ", direction);
}

// RaiseUnsupportedCopy() does not return, so this default and those below need no return value.
bool UserBuffer::copyToFloat(float*, const Dims&) const
{
    RaiseUnsupportedCopy("to float");
}

bool UserBuffer::copyFromFloat(const float*, const Dims&)
{
    RaiseUnsupportedCopy("from float");
}

bool UserBuffer::copyToTf8(uint8_t*, const Dims&) const
{
    RaiseUnsupportedCopy("to Tf8");
}

bool UserBuffer::copyFromTf8(const uint8_t*, float, uint8_t, const Dims&)
{
    RaiseUnsupportedCopy("from Tf8");
}

// The tensor must already have its dimensions and storage, because they decide how much is copied
// and where to.
bool UserBuffer::copyToCpuFloatTensor(CpuFloatTensor& tensor) const
{
    return copyToFloat(tensor.data(), tensor.getDimensions());
}

bool UserBuffer::copyFromCpuFloatTensor(const CpuFloatTensor& tensor)
{
    return copyFromFloat(tensor.data(), tensor.getDimensions());
}

bool UserBuffer::checkLayoutIsSame(const Dims& dims) const
{
    // Equal ranks also keep the comparison below from running past the end of m_Strides.
    if (!checkRank(dims))
        return false;
    const TensorShape packed = calcStrides(dims, getEncoding().getElementSize());
    // Strides alone are compared; whether the buffer is large enough is left to Covers().
    return std::equal(packed.getDimensions(), packed.getDimensions() + packed.rank(), m_Strides.getDimensions());
}

bool UserBuffer::Covers(const Dims& dims) const
{
    if (!m_Address || !checkRank(dims))
        return false;
    // A shape without elements touches no memory. Returning here also keeps the subtraction of 1
    // from each dimension below from wrapping.
    if (DlSystem::DimSize(dims) == 0)
        return true;

    // What is left of the buffer behind the last element, taken axis by axis so that no stride can overflow the sum.
    const size_t elementSize = getEncoding().getElementSize();
    if (m_Size < elementSize)
        return false;
    // With 64 bytes, 4-byte elements, dimensions {2, 3} and strides {32, 8}, the room starts at
    // 60. The first axis takes 1 * 32 and leaves 28, the second takes 2 * 8 and leaves 12, so the
    // shape fits.
    size_t room = m_Size - elementSize;
    for (size_t axis = 0; axis < dims.size(); ++axis) {
        const size_t steps = dims[axis] - 1;
        // Dividing the room avoids a product that could overflow. A dimension of 1 takes no steps,
        // so its stride does not matter and the division by zero is skipped.
        if (steps != 0 && m_Strides[axis] > room / steps)
            return false;
        room -= steps * m_Strides[axis];
    }
    return true;
}

// All uniform buffers share this one object, so a change made through getEncoding() on one shows
// on the others.
vtu::DlSystem::UserBufferEncodingFloat UniformUserBuffer::s_Meta;

UniformUserBuffer::UniformUserBuffer(void* address, const Dims& dims, Precision precision)
    : UserBuffer(address, DlSystem::DimSize(dims) * DlSystem::elementSize(precision),
                 calcStrides(dims, DlSystem::elementSize(precision))),
      m_Precision(precision)
{}

bool UniformUserBuffer::copyToFloat(float* destination, const Dims& dims) const
{
    if (m_Precision != Precision::Float32)
        return false;
    // With zero bytes the pointer is not asked for, so an empty copy succeeds even without an
    // address.
    if (const size_t bytes = DlSystem::DimSize(dims) * sizeof(float))
        std::memcpy(destination, getCheckedPtr(bytes), bytes);
    return true;
}

bool UniformUserBuffer::copyFromFloat(const float* source, const Dims& dims)
{
    if (m_Precision != Precision::Float32)
        return false;
    if (const size_t bytes = DlSystem::DimSize(dims) * sizeof(float))
        std::memcpy(getCheckedPtr(bytes), source, bytes);
    return true;
}

} // namespace DnnRuntime
