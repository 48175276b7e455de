// One OpenCL RGBA image, the buffer that it may lie over, and its mapping into host memory.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "DnnRuntime/tensors/HostMapping.h"

#include <memory>

namespace DnnRuntime {

class GPUContext;

class GPUImage {
public:
    explicit GPUImage(const std::shared_ptr<GPUContext>& context) : m_Context(context) {}

    // An image that the driver allocates.
    void init(size_t width, size_t height, cl_channel_type type, cl_mem_flags flags);

    // An image over `buffer`, from its first byte, so that kernels can bind the memory in either form.
    void init(size_t width, size_t height, cl_channel_type type, cl_mem_flags flags, size_t rowPitchBytes,
              cl::Buffer buffer);

    void mapMemory(size_t elementSize, bool nonBlocking);
    void unmapMemory();
    bool isMapped() const { return getMappedPtr() != nullptr; }
    void* getMappedPtr() const { return m_Mapping.Address(); }

    const cl::Image2D& getMemory() const { return m_ImageMemory; }

    // Empty for an image that the driver allocated.
    const cl::Buffer& getBufferMemory() const { return m_BufferMemory; }

    cl_mem_flags getFlags() const { return m_MemFlags; }
    cl_channel_type ScalarType() const { return m_ScalarType; }
    size_t getWidth() const { return m_Width; }
    size_t getHeight() const { return m_Height; }

    // In channel elements, four to a pixel. An image that the driver allocated has pitch 0 until it is mapped.
    size_t getRowPitch() const { return m_RowPitch; }

private:
    std::weak_ptr<GPUContext> m_Context;
    cl_mem_flags m_MemFlags = 0;
    cl::Event m_Event;
    size_t m_Width = 0;
    size_t m_Height = 0;
    size_t m_RowPitch = 0;
    cl_channel_type m_ScalarType = 0;
    cl::Buffer m_BufferMemory;
    cl::Image2D m_ImageMemory;
    HostMapping m_Mapping;
};

// The row pitch, in bytes, that the device needs for an image of this size and type over a buffer.
size_t QueryImageRowPitch(const GPUContext& context, size_t width, size_t height, cl_channel_type type);

// Host-mappable memory for images and sub-buffers to lie over.
cl::Buffer CreateBackingBuffer(const GPUContext& context, size_t sizeInBytes);

} // namespace DnnRuntime
