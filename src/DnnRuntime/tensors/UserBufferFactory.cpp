/*
 * Creates float user buffers over host memory or GL buffer objects, and implements the copies of
 * the host kind. The factory checks its arguments once, at creation; the address may still be
 * missing then, so each copy tests it again along with rank and bounds. A copy takes the direct
 * path when the strides are packed for the requested shape and otherwise goes element by element
 * through mapBetweenPackedAndUnpacked().
 */
#include "DnnRuntime/tensors/UserBufferFactory.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using vtu::DlSystem::IUserBuffer;
using vtu::DlSystem::TensorShape;
using vtu::DlSystem::UserBufferEncoding;
using ElementType = UserBufferEncoding::ElementType_t;

namespace {

bool HasElementType(const UserBufferEncoding* encoding, ElementType type)
{
    // A null encoding matches no type, so callers need no null check of their own.
    return encoding && encoding->getElementType() == type;
}

void CheckHostBuffer(size_t size, const TensorShape& strides, const UserBufferEncoding* encoding)
{
    // One zero stride is enough to reject the buffer, as in {48, 0, 4}.
    if (size == 0 || std::count(strides.getDimensions(), strides.getDimensions() + strides.rank(), 0) != 0) {
        DEBUG_LOG(DNN_RUNTIME, ERROR, "UserBufferFactory::createTensor failed with provided parameters");
        DlSystem::Raise(ErrorCode::BufferSizeZero, "Buffer size and strides should be non-zero.");
    }
    if (HasElementType(encoding, ElementType::UNSIGNED8BIT))
        DlSystem::Raise(ErrorCode::BufferEncodingNotSupported, "Unimplemented encoding type UNSIGNED8BIT");
    if (!HasElementType(encoding, ElementType::FLOAT))
        DlSystem::Raise(ErrorCode::BufferEncodingNotSupported, "Unknown encoding type");
}

} // namespace

bool UserBufferFloat::copyToFloat(float* destination, const Dims& dims) const
{
    // The pointer may be null at this point; it is used only after Covers() has accepted the
    // buffer on either path.
    const float* source = Floats();
    // For dimensions {2, 3} and byte strides {32, 8}, packed element 3 is read from float 8 of the
    // buffer, at byte 32.
    if (!HoldsPacked(dims))
        return mapBetweenPackedAndUnpacked(
            dims, [=](size_t packed, size_t unpacked) { destination[packed] = source[unpacked]; });
    std::copy_n(source, DlSystem::DimSize(dims), destination);
    return true;
}

bool UserBufferFloat::copyFromFloat(const float* source, const Dims& dims)
{
    float* destination = Floats();
    if (!HoldsPacked(dims))
        return mapBetweenPackedAndUnpacked(
            dims, [=](size_t packed, size_t unpacked) { destination[unpacked] = source[packed]; });
    std::copy_n(source, DlSystem::DimSize(dims), destination);
    return true;
}

bool UserBufferFloat::copyToCpuFloatTensor(CpuFloatTensor& tensor) const
{
    if (!HoldsPacked(tensor.getDimensions()))
        return copyToFloat(tensor.data(), tensor.getDimensions());
    // The tensor now refers to the lender's memory, which has to stay valid while the tensor uses
    // it. Writes through either are seen by both.
    tensor.shallowCopy(Floats(), tensor.getDimensions());
    return true;
}

std::unique_ptr<IUserBuffer> UserBufferFactory::createUserBuffer(void* address, size_t size, const TensorShape& strides,
                                                                 UserBufferEncoding* encoding)
{
    // Only the runtime's own exception from the checks becomes a null result; a failed allocation
    // further down still reaches the caller.
    try {
        CheckHostBuffer(size, strides, encoding);
    } catch (const DlSystem::RuntimeException&) {
        DEBUG_LOG(DNN_RUNTIME, ERROR, "UserBufferFactory::createTensor failed with tensor shape");
        return nullptr;
    }
    return std::make_unique<UserBufferFloat>(address, size, strides);
}

std::unique_ptr<IUserBuffer> UserBufferFactory::createUserBuffer(void* address, size_t size, const TensorShape& strides,
                                                                 UserBufferEncoding* encoding,
                                                                 vtu::DlSystem::UserBufferSource* source)
{
    // Any source other than GLBUFFER, or none, takes the path for host memory.
    if (!source || source->getSourceType() != UserBuffer::SourceType::GLBUFFER)
        return createUserBuffer(address, size, strides, encoding);
    if (!HasElementType(encoding, ElementType::FLOAT))
        return nullptr;
    // Size and strides are passed on unchecked here. This class overrides no copies, so calling
    // one raises.
    return std::make_unique<UserBufferGLBufferFloat>(address, size, strides);
}

} // namespace DnnRuntime
