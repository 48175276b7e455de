// User buffers of 32-bit floats with any strides, in host memory or in a GL buffer object, and their factory.
#pragma once

#include "DnnRuntime/tensors/UserBuffer.h"

#include <memory>

namespace DnnRuntime {

class FloatEncodedUserBuffer : public UserBuffer {
public:
    using UserBuffer::UserBuffer;

    vtu::DlSystem::UserBufferEncoding& getEncoding() final { return m_Encoding; }
    const vtu::DlSystem::UserBufferEncoding& getEncoding() const final { return m_Encoding; }
    DlSystem::Precision getDataType() const final { return DlSystem::Precision::Float32; }

private:
    vtu::DlSystem::UserBufferEncodingFloat m_Encoding;
};

// Its copies answer false, and touch nothing, when the buffer is of another rank or too small.
class UserBufferFloat final : public FloatEncodedUserBuffer {
public:
    using FloatEncodedUserBuffer::FloatEncodedUserBuffer;

    bool copyToFloat(float* destination, const DlSystem::Dims& dims) const override;
    bool copyFromFloat(const float* source, const DlSystem::Dims& dims) override;

    // A packed buffer is not copied: the tensor becomes a view of it.
    bool copyToCpuFloatTensor(CpuFloatTensor& tensor) const override;

    SourceType getSourceType() const override { return SourceType::CPU; }
    std::string TypeDesc() const override { return "float"; }

private:
    float* Floats() const { return static_cast<float*>(getPtr()); }
    bool HoldsPacked(const DlSystem::Dims& dims) const { return checkLayoutIsSame(dims) && Covers(dims); }
};

// Its address is that of the buffer object's 32-bit name.
class UserBufferGLBufferFloat final : public FloatEncodedUserBuffer {
public:
    using FloatEncodedUserBuffer::FloatEncodedUserBuffer;

    SourceType getSourceType() const override { return SourceType::GLBUFFER; }
    std::string TypeDesc() const override { return "GL"; }
};

// A request that cannot be met is logged and answered with an empty pointer.
class UserBufferFactory final : public vtu::DlSystem::IUserBufferFactory {
public:
    std::unique_ptr<vtu::DlSystem::IUserBuffer> createUserBuffer(void* address, size_t size,
                                                                 const vtu::DlSystem::TensorShape& strides,
                                                                 vtu::DlSystem::UserBufferEncoding* encoding) override;
    std::unique_ptr<vtu::DlSystem::IUserBuffer> createUserBuffer(void* address, size_t size,
                                                                 const vtu::DlSystem::TensorShape& strides,
                                                                 vtu::DlSystem::UserBufferEncoding* encoding,
                                                                 vtu::DlSystem::UserBufferSource* source) override;
};

} // namespace DnnRuntime
