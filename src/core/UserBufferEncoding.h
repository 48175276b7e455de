// The element types of user buffers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vtu::DlSystem {

// Describes the elements of a user buffer through a base class that stores the type tag its
// subclass passes up, while the subclass itself supplies the matching size.
class UserBufferEncoding {
public:
    enum class ElementType_t : uint32_t { FLOAT = 1, UNSIGNED8BIT = 2 };

    explicit UserBufferEncoding(ElementType_t elementType) : m_ElementType(elementType) {}

    // In bytes; a new encoding has to define it beside the tag it passes to the constructor.
    virtual size_t getElementSize() const = 0;
    // Virtual, so that an encoding can be deleted through a pointer to this base.
    virtual ~UserBufferEncoding() = default;

    ElementType_t getElementType() const { return m_ElementType; }

private:
    ElementType_t m_ElementType;
};

class UserBufferEncodingFloat : public UserBufferEncoding {
public:
    UserBufferEncodingFloat() : UserBufferEncoding(ElementType_t::FLOAT) {}
    size_t getElementSize() const override { return sizeof(float); }
};

class UserBufferEncodingUnsigned8Bit : public UserBufferEncoding {
public:
    UserBufferEncodingUnsigned8Bit() : UserBufferEncoding(ElementType_t::UNSIGNED8BIT) {}
    size_t getElementSize() const override { return sizeof(uint8_t); }
};

} // namespace vtu::DlSystem
