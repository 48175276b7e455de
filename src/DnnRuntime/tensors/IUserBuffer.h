// The public interfaces of user buffers and of their factory.
#pragma once

#include "core/TensorShape.h"
#include "core/UserBufferEncoding.h"

#include <memory>

namespace vtu::DlSystem {

class IUserBuffer {
public:
    // Owners hold buffers through this interface, so deletion has to reach the derived destructor.
    virtual ~IUserBuffer() = default;

    // Strides and sizes are in bytes.
    virtual const TensorShape& getStrides() const = 0;
    virtual size_t getSize() const = 0;
    // UserBuffer gives the same number here as for getSize().
    virtual size_t getOutputSize() const = 0;

    // UserBuffer stores the address unchecked and answers true even for null, so a missing address
    // shows up only once a copy needs the memory. The caller keeps ownership.
    virtual bool setBufferAddress(void* address) = 0;
    virtual UserBufferEncoding& getEncoding() = 0;
    virtual const UserBufferEncoding& getEncoding() const = 0;
};

class UserBufferSource {
public:
    enum class SourceType_t : uint32_t { CPU = 1, GLBUFFER = 2 };

    explicit UserBufferSource(SourceType_t sourceType) : m_SourceType(sourceType) {}

    SourceType_t getSourceType() const { return m_SourceType; }

private:
    SourceType_t m_SourceType;
};

class IUserBufferFactory {
public:
    virtual ~IUserBufferFactory() = default;

    // In UserBufferFactory the encoding selects the element type and is not kept: the buffer made
    // has an encoding object of its own.
    virtual std::unique_ptr<IUserBuffer> createUserBuffer(void* address, size_t size, const TensorShape& strides,
                                                          UserBufferEncoding* encoding) = 0;
    // UserBufferFactory treats a null source like a CPU one.
    virtual std::unique_ptr<IUserBuffer> createUserBuffer(void* address, size_t size, const TensorShape& strides,
                                                          UserBufferEncoding* encoding, UserBufferSource* source) = 0;
};

} // namespace vtu::DlSystem
