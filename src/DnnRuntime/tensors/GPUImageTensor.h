// Tensors that live in one RGBA image, laid out as GPUImageLayout.h describes. Their dimensions are the padded ones.
#pragma once

#include "DnnRuntime/tensors/ElementTraits.h"
#include "DnnRuntime/tensors/GPUImage.h"
#include "DnnRuntime/tensors/GPUImageLayout.h"
#include "DnnRuntime/tensors/GPUTensorBase.h"

namespace DnnRuntime {

class GPUImageTensor : public GPUTensorBase {
public:
    static constexpr GpuTensorType kMemoryType = GpuTensorType::Image;

    const cl::Memory& getMemory() const final { return m_Image.getMemory(); }
    GpuTensorType MemoryType() const final { return kMemoryType; }
    cl_channel_type ScalarType() const final { return m_Image.ScalarType(); }
    size_t getFlattenedWidth() const final { return m_Image.getWidth(); }
    size_t getFlattenedHeight() const final { return m_Image.getHeight(); }
    bool isMapped() const final { return m_Image.isMapped(); }

    // The image's memory as a buffer, and its row pitch in elements. An image of its own has no buffer.
    const cl::Buffer& getBufferMemory() const { return m_Image.getBufferMemory(); }
    size_t getRowPitch() const { return m_Image.getRowPitch(); }

    size_t getNumPackedChannels() const { return m_Layout.numPackedChannels; }
    size_t getPackedChannelsWidth() const { return m_Layout.packedChannelsWidth; }
    size_t getPackedChannelsHeight() const { return m_Layout.packedChannelsHeight; }
    size_t getPackedChannelsWidthLastRow() const { return m_Layout.packedChannelsWidthLastRow; }

protected:
    GPUImageTensor(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, cl_channel_type type,
                   cl_mem_flags flags);
    GPUImageTensor(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, GPUImage&& image);

    GPUImageLayout m_Layout;
    GPUImage m_Image;

private:
    void Unmap() final { m_Image.unmapMemory(); }
};

// T is float, half, int, unsigned int or unsigned char.
template <typename T>
class GPUImageTensorImpl final : public GPUImageTensor {
public:
    static constexpr cl_channel_type kScalarType = kElement<T>.channelType;

    // With an image of its own.
    GPUImageTensorImpl(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, cl_mem_flags flags)
        : GPUImageTensor(context, dims, kScalarType, flags)
    {}

    // Over an image that was sized by the layout of `dims`.
    GPUImageTensorImpl(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims, GPUImage&& image)
        : GPUImageTensor(context, dims, std::move(image))
    {}

    void zeroInit() override;
    std::shared_ptr<CpuFloatTensor> asFloatTensor() override;

    // `host` may have fewer channels; the others keep their contents.
    void copyFrom(const CpuFloatTensor* host) override;

    // Takes weights of its own precision, and a half image floats too. A half image maps before it looks at the
    // precision, so one that refuses the weights is left mapped.
    void copyFrom(const GpuWeights& weights, WeightTransform* transform) override;
    void mapMemory(bool nonBlocking) override { m_Image.mapMemory(sizeof(T), nonBlocking); }

    T* getMappedPtr() const { return static_cast<T*>(m_Image.getMappedPtr()); }
};

extern template class GPUImageTensorImpl<float>;
extern template class GPUImageTensorImpl<half>;
extern template class GPUImageTensorImpl<int>;
extern template class GPUImageTensorImpl<unsigned int>;
extern template class GPUImageTensorImpl<unsigned char>;

// An image over a buffer of its own.
std::shared_ptr<GPUImageTensor> CreateImageTensor(const std::shared_ptr<GPUContext>& context,
                                                  const DlSystem::Dims& dims, cl_channel_type type,
                                                  HostAccessType access);
std::shared_ptr<GPUImageTensor> CreateImageTensor(const std::shared_ptr<GPUContext>& context,
                                                  const DlSystem::Dims& dims, cl_channel_type type, GPUImage&& image);

} // namespace DnnRuntime
