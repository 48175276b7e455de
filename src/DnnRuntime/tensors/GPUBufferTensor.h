// Tensors whose elements lie packed, in row-major order, in one OpenCL buffer.
#pragma once

#include "DnnRuntime/tensors/ElementTraits.h"
#include "DnnRuntime/tensors/GPUTensorBase.h"
#include "DnnRuntime/tensors/HostMapping.h"

namespace DnnRuntime {

class UserBuffer;

class GPUBufferTensor : public GPUTensorBase {
public:
    static constexpr GpuTensorType kMemoryType = GpuTensorType::Buffer;

    const cl::Memory& getMemory() const final { return m_Buf; }
    GpuTensorType MemoryType() const final { return kMemoryType; }
    size_t getFlattenedWidth() const final { return getSize(); }
    size_t getFlattenedHeight() const final { return 1; }
    void zeroInit() final;
    void mapMemory(bool nonBlocking) final;
    bool isMapped() const final { return MappedAddress() != nullptr; }

    // These never convert. A float tensor answers false to a user buffer of another precision; the others raise.
    virtual bool copyFromUserBuffer(UserBuffer& userBuffer) = 0;
    virtual bool copyToUserBuffer(UserBuffer& userBuffer) = 0;

    // A float tensor makes `host` a view of its mapped memory. A half tensor fills `host`, enlarging it if need be.
    virtual void copyToFloatTensor(CpuFloatTensor& host) = 0;

protected:
    GPUBufferTensor(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, size_t count,
                    size_t elementSize, cl_mem_flags flags);
    GPUBufferTensor(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, size_t elementSize,
                    cl::Buffer&& buffer);

    void* MappedAddress() const { return m_Mapping.Address(); }
    size_t SizeInBytes() const { return getSize() * m_ElementSize; }

    // The dimensions, or a flat vector when they do not multiply to the element count. Copies in take this, so that
    // a frame of several planes under the dimensions of its first arrives whole.
    const DlSystem::Dims& StoredDims() const { return m_FlatDims.empty() ? getDimensions() : m_FlatDims; }

    // The dimensions, unless they would address more than the buffer holds. Zeroing and copies out take this.
    const DlSystem::Dims& ShapedDims() const
    {
        return DlSystem::DimSize(getDimensions()) <= getSize() ? getDimensions() : m_FlatDims;
    }

    void EnqueueCopyFromGL(cl_GLuint bufferObject, size_t size);

private:
    void Unmap() final;

    size_t m_ElementSize;
    DlSystem::Dims m_FlatDims;
    cl::Buffer m_Buf;
    HostMapping m_Mapping;
};

// T is float, half, int, unsigned int, short or unsigned short.
template <typename T>
class GPUBufferTensorImpl final : public GPUBufferTensor {
public:
    static constexpr cl_channel_type kScalarType = kElement<T>.channelType;

    GPUBufferTensorImpl(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, cl_mem_flags flags)
        : GPUBufferTensor(context, dims, DlSystem::DimSize(dims), sizeof(T), flags)
    {}

    // Holds `count` elements, whatever the dimensions multiply to.
    GPUBufferTensorImpl(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, size_t count,
                        cl_mem_flags flags)
        : GPUBufferTensor(context, dims, count, sizeof(T), flags)
    {}

    GPUBufferTensorImpl(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, cl::Buffer&& buffer)
        : GPUBufferTensor(context, dims, sizeof(T), std::move(buffer))
    {}

    cl_channel_type ScalarType() const override { return kScalarType; }
    std::shared_ptr<CpuFloatTensor> asFloatTensor() override;
    void copyFrom(const CpuFloatTensor* host) override;
    void copyFrom(const GpuWeights& weights, WeightTransform* transform) override;
    bool copyFromUserBuffer(UserBuffer& userBuffer) override;
    bool copyToUserBuffer(UserBuffer& userBuffer) override;
    void copyToFloatTensor(CpuFloatTensor& host) override;

    // Float tensors only. The copy is enqueued; waitForCompletion() waits for it.
    bool copyFromGLBuffer(cl_GLuint bufferObject, size_t size);

    T* getMappedPtr() const { return static_cast<T*>(MappedAddress()); }

    T* ensureMappedPtr()
    {
        mapMemory(false);
        return getMappedPtr();
    }
};

extern template class GPUBufferTensorImpl<float>;
extern template class GPUBufferTensorImpl<half>;
extern template class GPUBufferTensorImpl<int>;
extern template class GPUBufferTensorImpl<unsigned int>;
extern template class GPUBufferTensorImpl<short>;
extern template class GPUBufferTensorImpl<unsigned short>;

// `type` is CL_FLOAT, CL_HALF_FLOAT, CL_SIGNED_INT16 or CL_SIGNED_INT32.
std::shared_ptr<GPUBufferTensor> CreateBufferTensor(const std::shared_ptr<GPUContext>& context,
                                                    const DlSystem::Dims& dims, cl_channel_type type,
                                                    HostAccessType access);
std::shared_ptr<GPUBufferTensor> CreateBufferTensor(const std::shared_ptr<GPUContext>& context,
                                                    const DlSystem::Dims& dims, cl_channel_type type,
                                                    cl::Buffer&& buffer);

} // namespace DnnRuntime
