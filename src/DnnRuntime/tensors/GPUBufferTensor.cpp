/*
 * Elements travel between host memory and one OpenCL buffer. A host copy maps the buffer with a
 * blocking call, or reuses the mapping it finds, and works on the mapped address. Filling from
 * weights ends the mapping afterwards, while the other host copies leave it in place for the next
 * access. A GL buffer is copied on the device instead, by queued commands.
 */
#include "DnnRuntime/tensors/GPUBufferTensor.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/platform/GPUContext.h"
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/GpuWeights.h"
#include "DnnRuntime/tensors/UserBuffer.h"
#include "DnnRuntime/tensors/WeightCopy.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"

#include <typeinfo>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Precision;

namespace {

template <typename T>
constexpr bool kIsFloat = std::is_same_v<T, float>;

// Messages about weights and GL buffers have a name of their own for halves.
template <typename T>
constexpr const char* kShortName = std::is_same_v<T, half> ? "fp16" : kElement<T>.name;

[[noreturn]] void RaiseWrongType(const char* typeName, const char* complaint)
{
    DlSystem::Raise(ErrorCode::TensorCastFailed, "GPU Buffer Tensor of type ", typeName, complaint);
}

void LogDims(const char* label, const Dims& dims)
{
    if (dims.empty()) {
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "LOG_TENSOR_DIM called with dim.size() == 0");
        return;
    }
    const auto joined = [&dims] {
        const std::string braced = DlSystem::DimString(dims);
        return braced.substr(1, braced.size() - 2);
    };
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s: %s: { %s }", "copyFrom", label, joined().c_str());
}

// A vector takes any vector that is no longer. Anything else takes exactly its own number of elements.
void CheckHostTensor(const IPlatformTensor& tensor, const CpuFloatTensor* host)
{
    if (!host)
        DlSystem::Raise(ErrorCode::GpuBufferNotFound);

    const Dims& dims = tensor.getDimensions();
    const Dims& hostDims = host->getDimensions();
    LogDims("m_Dims", dims);
    LogDims("hostTensor", hostDims);

    // A vector of 8 takes a host vector of 5 and keeps its own last three elements, while a 2 x 3
    // tensor takes exactly 6. Dimensions and element counts are both compared, because either kind
    // of tensor can hold a count that its dimensions do not multiply to.
    if (DimNonTrivial(dims) == 1) {
        if (DimNonTrivial(hostDims) != 1 || DlSystem::DimSize(hostDims) > DlSystem::DimSize(dims) ||
            host->getSize() > tensor.getSize())
            DlSystem::Raise(ErrorCode::GpuLayerParamInvalid, "Host tensor sizes are not compatible.");
    } else if (host->getSize() != tensor.getSize()) {
        DlSystem::Raise(ErrorCode::GpuLayerParamInvalid, "Host tensor size does not match.");
    }
}

template <typename Storage>
std::shared_ptr<GPUBufferTensor> MakeBufferTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims,
                                                  cl_channel_type type, Storage&& storage)
{
    // This list is shorter than that of the instantiated types: asking here for unsigned int or
    // unsigned short raises.
    auto tensor = MakeTensorOfType<GPUBufferTensor, GPUBufferTensorImpl, float, half, short, int>(
        type, context, dims, std::forward<Storage>(storage));
    if (!tensor)
        DlSystem::Raise(ErrorCode::TensorCastFailed, "GPU Buffer Tensor can't be templatized with arbitrary type.");
    return tensor;
}

} // namespace

GPUBufferTensor::GPUBufferTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims, size_t count,
                                 size_t elementSize, cl_mem_flags flags)
    : GPUTensorBase(context, dims, flags), m_ElementSize(elementSize)
{
    // With dimensions that multiply to 48 and a count of 72, the flat shape is {72}: StoredDims()
    // gives {72}, and ShapedDims() still gives the dimensions. With a count of 24, both give {24}.
    // The size has to be set before the buffer is created, since SizeInBytes() is computed from
    // it.
    if (count != getSize()) {
        SetSize(count);
        m_FlatDims = {count};
    }

    DNN_RUNTIME_CL_CHECK_ERROR(m_Buf = cl::Buffer(context->GetContext(), getMemFlags(), SizeInBytes(), nullptr,
                                                  &DNN_RUNTIME_CL_CHECK_ERROR_VAR));
}

// The element count comes from the dimensions alone, so the buffer handed over must hold at least
// that many elements.
GPUBufferTensor::GPUBufferTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims, size_t elementSize,
                                 cl::Buffer&& buffer)
    : GPUTensorBase(context, dims, 0), m_ElementSize(elementSize), m_Buf(std::move(buffer))
{}

void GPUBufferTensor::mapMemory(bool nonBlocking)
{
    // An existing mapping is kept as it is, so a blocking call does not wait for an earlier
    // non-blocking one.
    if (isMapped())
        return;

    // The local pointer keeps the context alive while its queue is used by reference.
    const auto context = RequireContext();
    const cl::CommandQueue& queue = context->GetCommandQueue();
    void* address = nullptr;
    DNN_RUNTIME_CL_CHECK_ERROR(address = queue.enqueueMapBuffer(
                                   m_Buf, nonBlocking ? CL_FALSE : CL_TRUE, getMapFlags(), 0, SizeInBytes(), nullptr,
                                   nonBlocking ? CompletionEvent() : nullptr, &DNN_RUNTIME_CL_CHECK_ERROR_VAR));
    m_Mapping = HostMapping(queue, m_Buf, address);
}

void GPUBufferTensor::Unmap()
{
    DNN_RUNTIME_CL_CHECK(m_Mapping.Unmap());
}

void GPUBufferTensor::zeroInit()
{
    // Called for its check alone: mapMemory() returns before making its own when the buffer is
    // already mapped.
    RequireContext();
    mapMemory(false);
    // If the buffer holds more elements than the dimensions address, those past them keep their
    // values.
    std::memset(MappedAddress(), 0, DlSystem::DimSize(ShapedDims()) * m_ElementSize);
}

void GPUBufferTensor::EnqueueCopyFromGL(cl_GLuint bufferObject, size_t size)
{
    const auto context = RequireContext();
    cl::BufferGL source;
    // This wrapper may go at the end of the function although the copy is still pending: OpenCL
    // deletes a memory object only after the queued commands that use it have finished.
    DNN_RUNTIME_CL_CHECK_ERROR(
        source = cl::BufferGL(context->GetContext(), CL_MEM_READ_ONLY, bufferObject, &DNN_RUNTIME_CL_CHECK_ERROR_VAR));

    const cl::CommandQueue& queue = context->GetCommandQueue();
    const std::vector<cl::Memory> shared{source};
    // OpenCL may use a GL object only between acquiring and releasing it. No command is given a
    // wait list, so acquire, copy and release rely on the queue to run them in this order.
    DNN_RUNTIME_CL_CHECK_ERROR(DNN_RUNTIME_CL_CHECK_ERROR_VAR =
                                   queue.enqueueAcquireGLObjects(&shared, nullptr, CompletionEvent()));
    DNN_RUNTIME_CL_CHECK_ERROR(DNN_RUNTIME_CL_CHECK_ERROR_VAR =
                                   queue.enqueueCopyBuffer(source, m_Buf, 0, 0, size, nullptr, CompletionEvent()));
    DNN_RUNTIME_CL_CHECK_ERROR(DNN_RUNTIME_CL_CHECK_ERROR_VAR =
                                   queue.enqueueReleaseGLObjects(&shared, nullptr, CompletionEvent()));
}

template <typename T>
void GPUBufferTensorImpl<T>::copyFrom(const CpuFloatTensor* host)
{
    CheckHostTensor(*this, host);
    // The count is the host's, so a shorter vector leaves the tail of the buffer alone.
    ConvertElements(host->data(), host->getSize(), ensureMappedPtr());
}

template <typename T>
void GPUBufferTensorImpl<T>::copyFrom(const GpuWeights& weights, WeightTransform* transform)
{
    T* const destination = ensureMappedPtr();
    const auto copy = [&](const auto* source) {
        copy_weights_to_buffer(weights.extent(), source, StoredDims(), destination, transform);
    };

    if constexpr (std::is_integral_v<T>) {
        // Integer constants travel as float weights, so only the width can be checked; the bits are kept.
        if (DlSystem::elementSize(weights.precision()) != sizeof(T))
            RaiseWrongType(kShortName<T>, " can only copy weights of the same width");
        // A Float32 weight of 1.0 thus enters an int tensor as 1065353216, and a short tensor
        // takes weights of two bytes.
        copy(static_cast<const T*>(weights.data()));
    } else if (weights.precision() == Precision::Float32) {
        copy(static_cast<const float*>(weights.data()));
    } else if (weights.precision() == Precision::Float16) {
        copy(static_cast<const half*>(weights.data()));
    } else {
        RaiseWrongType(kShortName<T>, " can only copy half or float weights");
    }
    // OpenCL guarantees that kernels see what was written through a mapping only once it is
    // unmapped.
    unmapMemory(false);
}

template <typename T>
bool GPUBufferTensorImpl<T>::copyFromUserBuffer(UserBuffer& userBuffer)
{
    if constexpr (kIsFloat<T>) {
        if (userBuffer.getSourceType() != UserBuffer::SourceType::GLBUFFER)
            return userBuffer.copyToFloat(ensureMappedPtr(), StoredDims());

        // For this source the user's memory holds the name of a GL buffer, not elements. Copying
        // the bytes out makes no demand on the pointer's alignment.
        cl_GLuint bufferObject = 0;
        std::memcpy(&bufferObject, userBuffer.getCheckedPtr(sizeof(bufferObject)), sizeof(bufferObject));
        return copyFromGLBuffer(bufferObject, userBuffer.getSize());
    } else {
        if (userBuffer.getDataType() != kElement<T>.precision)
            RaiseWrongType(kElement<T>.name, " can only copy from uniform user buffers of the same scalar type");
        // The pointer is obtained before the tensor is mapped, and for the tensor's full size in
        // bytes: 20 for ten shorts.
        const void* source = userBuffer.getCheckedPtr(SizeInBytes());
        std::memcpy(ensureMappedPtr(), source, SizeInBytes());
        return true;
    }
}

template <typename T>
bool GPUBufferTensorImpl<T>::copyToUserBuffer(UserBuffer& userBuffer)
{
    if constexpr (kIsFloat<T>) {
        // The shape must not address more than the mapped memory holds, as this reads from it.
        return userBuffer.copyFromFloat(ensureMappedPtr(), ShapedDims());
    } else {
        if (userBuffer.getDataType() != kElement<T>.precision)
            RaiseWrongType(kElement<T>.name, " can only copy to uniform user buffers of the same scalar type");
        void* destination = userBuffer.getCheckedPtr(SizeInBytes());
        std::memcpy(destination, ensureMappedPtr(), SizeInBytes());
        return true;
    }
}

template <typename T>
bool GPUBufferTensorImpl<T>::copyFromGLBuffer(cl_GLuint bufferObject, size_t size)
{
    if (!kIsFloat<T>)
        RaiseWrongType(kShortName<T>, " can't copy from GL buffer");
    EnqueueCopyFromGL(bufferObject, size);
    // True means that the commands were queued, not that the elements have arrived.
    return true;
}

template <typename T>
void GPUBufferTensorImpl<T>::copyToFloatTensor(CpuFloatTensor& host)
{
    if constexpr (std::is_integral_v<T>) {
        RaiseWrongType(kElement<T>.name, " can't be expressed as CpuFloatTensor.");
    } else if constexpr (kIsFloat<T>) {
        // The host tensor gets the mapped address itself, which is valid only until the buffer is
        // unmapped.
        host.shallowCopy(ensureMappedPtr(), ShapedDims());
    } else {
        // A host tensor of 4 elements is reshaped and reallocated to receive 6. One of 10 keeps
        // its shape and its last four values.
        if (host.getSize() < getSize()) {
            host.SetDims(StoredDims());
            host.allocateDataBuffer();
        }
        ConvertElements(ensureMappedPtr(), getSize(), host.data());
    }
}

template <typename T>
std::shared_ptr<CpuFloatTensor> GPUBufferTensorImpl<T>::asFloatTensor()
{
    // For floats the result is a view that depends on this tensor's mapping, while for halves it
    // owns its converted values.
    if (std::is_integral_v<T>)
        RaiseWrongType(typeid(T).name(), " can't be expressed as CpuFloatTensor.");
    auto host = std::make_shared<CpuFloatTensor>();
    copyToFloatTensor(*host);
    return host;
}

// The member templates are defined in this source file, so another element type needs a line here
// as well as its extern declaration in the header.
template class GPUBufferTensorImpl<float>;
template class GPUBufferTensorImpl<half>;
template class GPUBufferTensorImpl<int>;
template class GPUBufferTensorImpl<unsigned int>;
template class GPUBufferTensorImpl<short>;
template class GPUBufferTensorImpl<unsigned short>;

std::shared_ptr<GPUBufferTensor> CreateBufferTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims,
                                                    cl_channel_type type, HostAccessType access)
{
    return MakeBufferTensor(context, dims, type, getAllocFlags(access));
}

std::shared_ptr<GPUBufferTensor> CreateBufferTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims,
                                                    cl_channel_type type, cl::Buffer&& buffer)
{
    return MakeBufferTensor(context, dims, type, std::move(buffer));
}

} // namespace DnnRuntime
