/*
 * RGBA images are created, on storage of their own or over a given buffer, and mapped for the
 * host. Both steps need the context, which is locked anew for each. The row pitch is kept in
 * single channel values rather than bytes or pixels, and mapping replaces it with the pitch of the
 * mapped memory. The free functions serve images laid over buffers, giving the driver's row pitch
 * and the buffer.
 */
#include "DnnRuntime/tensors/GPUImage.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/platform/GPUContext.h"
#include "DnnRuntime/tensors/ElementTraits.h"
#include "DnnRuntime/tensors/LockContext.h"
#include "DnnRuntime/tensors/MemoryFlags.h"
#include "core/Error.h"

namespace DnnRuntime {

using DlSystem::ErrorCode;

namespace {

void CheckImageSize(const GPUContext& context, size_t width, size_t height)
{
    constexpr ErrorCode kInvalid = ErrorCode::GpuTensorDimsInvalid;
    if (width == 0)
        DlSystem::Raise(kInvalid, "Width of GPU image must be non-zero.");
    if (height == 0)
        DlSystem::Raise(kInvalid, "Height of GPU image must be non-zero.");
    if (width > context.GetImage2dMaxWidth())
        DlSystem::Raise(kInvalid, "Width: ", width, " > ", context.GetImage2dMaxWidth(), " (GPU limit).");
    if (height > context.GetImage2dMaxHeight())
        DlSystem::Raise(kInvalid, "Height: ", height, " > ", context.GetImage2dMaxHeight(), " (GPU limit). ");
}

// A pitch of 2048 bytes is 512 floats or 1024 halves. Size 0, which sizeofClType() gives for a
// type it does not know, yields 0 instead of a division by zero.
size_t ToElements(size_t bytes, size_t elementSize)
{
    return elementSize == 0 ? 0 : bytes / elementSize;
}

} // namespace

void GPUImage::init(size_t width, size_t height, cl_channel_type type, cl_mem_flags flags)
{
    // Without a buffer and a pitch, OpenCL allocates the storage and chooses the layout.
    init(width, height, type, flags, 0, cl::Buffer());
}

void GPUImage::init(size_t width, size_t height, cl_channel_type type, cl_mem_flags flags, size_t rowPitchBytes,
                    cl::Buffer buffer)
{
    const auto context = LockContext(m_Context);
    CheckImageSize(*context, width, height);

    const cl_image_format format{CL_RGBA, type};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = width;
    description.image_height = height;
    description.image_row_pitch = rowPitchBytes;
    // This passes the bare handle and no ownership. The image shares the buffer's storage, and
    // m_BufferMemory holds on to the buffer below.
    description.buffer = buffer();

    cl::Image2D image;
    DNN_RUNTIME_CL_CHECK_ERROR(image = cl::Image2D(clCreateImage(context->GetContext()(), flags, &format, &description,
                                                                 nullptr, &DNN_RUNTIME_CL_CHECK_ERROR_VAR)));

    // Members change only after the image exists, so a failure above leaves the previous image and
    // its description intact.
    m_MemFlags = flags;
    m_Width = width;
    m_Height = height;
    m_RowPitch = ToElements(rowPitchBytes, sizeofClType(type));
    m_ScalarType = type;
    m_BufferMemory = std::move(buffer);
    m_ImageMemory = std::move(image);
}

void GPUImage::mapMemory(size_t elementSize, bool nonBlocking)
{
    if (isMapped())
        return;

    const auto context = LockContext(m_Context);
    const cl::CommandQueue& queue = context->GetCommandQueue();
    size_t rowPitchBytes = 0;
    size_t slicePitchBytes = 0;
    void* address = nullptr;
    DNN_RUNTIME_CL_CHECK_ERROR(
        address = queue.enqueueMapImage(m_ImageMemory, nonBlocking ? CL_FALSE : CL_TRUE, getMapFlags(m_MemFlags),
                                        {0, 0, 0}, {m_Width, m_Height, 1}, &rowPitchBytes, &slicePitchBytes, nullptr,
                                        nonBlocking ? &m_Event : nullptr, &DNN_RUNTIME_CL_CHECK_ERROR_VAR));
    m_Mapping = HostMapping(queue, m_ImageMemory, address);
    // The mapped rows can be padded: 100 RGBA float pixels fill 400 elements, but with a pitch of
    // 2048 bytes the next row starts 512 elements on. Host code has to step by this value, not by
    // the width.
    m_RowPitch = ToElements(rowPitchBytes, elementSize);
}

void GPUImage::unmapMemory()
{
    if (!isMapped())
        return;
    // The result is not needed; the call makes sure that the context still exists before the queue
    // is used.
    LockContext(m_Context);
    DNN_RUNTIME_CL_CHECK(m_Mapping.Unmap());
}

size_t QueryImageRowPitch(const GPUContext& context, size_t width, size_t height, cl_channel_type type)
{
    // A driver may refuse the query for such an image, but would not say which limit it exceeds.
    CheckImageSize(context, width, height);

    const cl_image_format format{CL_RGBA, type};
    size_t rowPitch = 0;
    DNN_RUNTIME_CL_CHECK(clGetDeviceImageInfoVNDX(context.GetDevice()(), width, height, &format,
                                                  CL_BUFFER_FROM_IMAGE_ROW_PITCH_VNDX, sizeof(rowPitch), &rowPitch,
                                                  nullptr));
    // This is the driver's figure as it stands, not passed through ToElements().
    return rowPitch;
}

cl::Buffer CreateBackingBuffer(const GPUContext& context, size_t sizeInBytes)
{
    cl::Buffer buffer;
    // The flag asks for memory that the host can map. With no access flag given, OpenCL lets
    // kernels both read and write the buffer.
    DNN_RUNTIME_CL_CHECK_ERROR(buffer = cl::Buffer(context.GetContext(), CL_MEM_ALLOC_HOST_PTR, sizeInBytes, nullptr,
                                                   &DNN_RUNTIME_CL_CHECK_ERROR_VAR));
    return buffer;
}

} // namespace DnnRuntime
