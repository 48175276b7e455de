/*
 * Sizes and places the memory of one tensor, either alone or inside a buffer that several tensors
 * hold in turn. The producer is set first, because that fixes an image's pitch and height, on
 * which its byte size depends. A shared buffer then grows to fit the tensors assigned to it, is
 * allocated, and lends each a sub-buffer or an image over the same memory. Attaching outside
 * memory marks the record external instead.
 */
#include "DnnRuntime/tensors/GpuTensorRecord.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/platform/IGPUKernel.h"
#include "DnnRuntime/tensors/GPUBufferTensor.h"
#include "DnnRuntime/tensors/GPUImageTensor.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {

using DlSystem::DimString;
using DlSystem::ErrorCode;

GpuTensorRecord::GpuTensorRecord(std::shared_ptr<TensorLayout> layout, int id) : m_Layout(std::move(layout)), m_Id(id)
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Tensor record %d, padded dim %s", m_Id, DimString(PaddedDim()).c_str());
}

size_t GpuTensorRecord::ScalarSizeBytes() const
{
    return sizeofClType(ScalarType());
}

size_t GpuTensorRecord::SizeInBytes() const
{
    // Rows of an image may be padded, so its size follows the pitch: 1024 bytes by 32 rows is
    // 32768. A 2x3 float buffer takes 4 * 6 = 24 bytes.
    if (MemoryType() == GpuTensorType::Image)
        return m_RowPitch * m_ImageHeight;
    return ScalarSizeBytes() * DlSystem::DimSize(PaddedDim());
}

void GpuTensorRecord::CloneLayout()
{
    // A sole owner can write its layout without touching another record, so no copy is made.
    if (m_Layout.use_count() > 1)
        m_Layout = std::make_shared<TensorLayout>(*m_Layout);
}

void GpuTensorRecord::SetProducer(std::shared_ptr<IGPUKernel> kernel)
{
    m_Producer = std::move(kernel);
    if (MemoryType() == GpuTensorType::Image)
        CalcImageSize(m_Producer->GetContext());
}

void GpuTensorRecord::CalcImageSize(const std::shared_ptr<GPUContext>& context)
{
    const GPUImageLayout layout = CalculateImageLayout(context, PaddedDim());
    m_ImageWidth = layout.width;
    m_ImageHeight = layout.height;
    m_RowPitch = QueryImageRowPitch(*context, m_ImageWidth, m_ImageHeight, ScalarType());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Record id %d, width %zu, row size %zu, height %zu, byteSize %zu", m_Id,
              m_ImageWidth, m_RowPitch, m_ImageHeight, SizeInBytes());
}

void GpuTensorRecord::SetMemory(std::shared_ptr<IGPUTensor> tensor)
{
    m_Memory = std::move(tensor);
    // Must precede the write below, which would otherwise change the padded dimensions of each
    // record sharing the layout.
    CloneLayout();
    m_Layout->paddedDims = m_Memory->getDimensions();
    m_MemoryAccess = TensorMemoryAccess::External;
}

void GpuTensorRecord::RequireProducer() const
{
    if (!m_Producer)
        DlSystem::Raise(ErrorCode::GpuKernelNotSet, "Cannot allocate memory for tensor ", m_Id, " with unset producer");
}

void GpuTensorRecord::AllocateTensor(const std::shared_ptr<GPUContext>& context)
{
    RequireProducer();
    if (MemoryType() == GpuTensorType::Image)
        m_Memory = CreateImageTensor(context, PaddedDim(), ScalarType(), HostAccessType::Read);
    else
        m_Memory = CreateBufferTensor(context, PaddedDim(), ScalarType(), HostAccessType::Read);
}

void GpuTensorRecord::AllocateTensor(const std::shared_ptr<GPUContext>& context, const ConcreteBuffer& buffer)
{
    constexpr cl_mem_flags kFlags = CL_MEM_READ_WRITE | CL_MEM_HOST_NO_ACCESS;

    RequireProducer();
    if (MemoryType() == GpuTensorType::Image) {
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Record %d, dims %s, creating sub-image", m_Id, DimString(PaddedDim()).c_str());
        GPUImage image(context);
        // Laid over the shared memory with the pitch found by CalcImageSize, so the buffer must
        // have been allocated beforehand.
        image.init(m_ImageWidth, m_ImageHeight, ScalarType(), kFlags, m_RowPitch, buffer.Memory());
        m_Memory = CreateImageTensor(context, PaddedDim(), ScalarType(), std::move(image));
        return;
    }

    // Origin 0 meets the alignment that OpenCL demands of sub-buffers on any device.
    const cl_buffer_region region{0, SizeInBytes()};
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Record %d, dims %s, Creating sub-buffer with size %zu", m_Id,
              DimString(PaddedDim()).c_str(), region.size);
    cl::Buffer subBuffer;
    DNN_RUNTIME_CL_CHECK_ERROR(subBuffer =
                                   cl::Buffer(clCreateSubBuffer(buffer.Memory()(), kFlags, CL_BUFFER_CREATE_TYPE_REGION,
                                                                &region, &DNN_RUNTIME_CL_CHECK_ERROR_VAR)));
    m_Memory = CreateBufferTensor(context, PaddedDim(), ScalarType(), std::move(subBuffer));
}

void ConcreteBuffer::Assign(const GpuTensorRecord& record)
{
    m_Assigned = true;
    // Unassign leaves the size alone, so holders of 100, 400 and 200 bytes in turn yield 400. An
    // image still without a producer would count as 0.
    m_Size = std::max(m_Size, record.SizeInBytes());
}

void ConcreteBuffer::Allocate(const std::shared_ptr<GPUContext>& context)
{
    // Comes after the last Assign, as later growth would not enlarge memory already created.
    m_Memory = CreateBackingBuffer(*context, m_Size);
}

} // namespace DnnRuntime
