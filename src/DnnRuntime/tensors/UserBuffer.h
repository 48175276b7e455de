// Host memory that the host lends for a graph input or output: an address, a size, byte strides and an element type.
#pragma once

#include "DnnRuntime/tensors/IUserBuffer.h"
#include "core/Dims.h"
#include "core/Precision.h"

#include <cstdint>
#include <string>

namespace DnnRuntime {

class CpuFloatTensor;

// The byte strides of a packed array.
vtu::DlSystem::TensorShape calcStrides(const DlSystem::Dims& dims, size_t elementSize);

class UserBuffer : public vtu::DlSystem::IUserBuffer {
public:
    using SourceType = vtu::DlSystem::UserBufferSource::SourceType_t;

    // The memory is not owned, and may be null until setBufferAddress() is called.
    UserBuffer(void* address, size_t size, const vtu::DlSystem::TensorShape& strides)
        : m_Address(address), m_Size(size), m_Strides(strides)
    {}

    const vtu::DlSystem::TensorShape& getStrides() const override { return m_Strides; }
    size_t getSize() const override { return m_Size; }
    size_t getOutputSize() const override { return m_Size; }
    bool setBufferAddress(void* address) override;

    void* getPtr() const { return m_Address; }
    uint8_t* getBytePtr() const { return static_cast<uint8_t*>(m_Address); }

    // The address, for a copy of `bytes` bytes. Raises when there is none or the buffer is smaller.
    void* getCheckedPtr(size_t bytes) const;

    // Copies to and from packed arrays of shape `dims`. Those that a class does not override raise.
    virtual bool copyToFloat(float* destination, const DlSystem::Dims& dims) const;
    virtual bool copyFromFloat(const float* source, const DlSystem::Dims& dims);
    virtual bool copyToTf8(uint8_t* destination, const DlSystem::Dims& dims) const;
    virtual bool copyFromTf8(const uint8_t* source, float stepSize, uint8_t stepExactly0, const DlSystem::Dims& dims);

    virtual bool copyToCpuFloatTensor(CpuFloatTensor& tensor) const;
    virtual bool copyFromCpuFloatTensor(const CpuFloatTensor& tensor);

    virtual float getQuantizedStepSize() const { return 0.0f; }
    virtual void setQuantizedStepSize(float) {}
    virtual uint8_t getStepExactly0() const { return 0; }
    virtual void setStepExactly0(uint8_t) {}

    virtual SourceType getSourceType() const = 0;
    virtual DlSystem::Precision getDataType() const = 0;
    virtual std::string TypeDesc() const = 0;

    bool checkRank(const DlSystem::Dims& dims) const { return m_Strides.rank() == dims.size(); }

    // Whether the buffer is packed for `dims`.
    bool checkLayoutIsSame(const DlSystem::Dims& dims) const;

    // Calls visit(packed, unpacked) with each element's index in a packed array of shape `dims` and in this buffer.
    // False, without any call, when the ranks differ or an element would lie outside the buffer.
    template <typename Visit>
    bool mapBetweenPackedAndUnpacked(const DlSystem::Dims& dims, Visit visit) const
    {
        if (!Covers(dims))
            return false;

        const size_t elementSize = getEncoding().getElementSize();
        const size_t* strides = m_Strides.getDimensions();
        DlSystem::Dims index(dims.size(), 0);
        size_t offset = 0;
        for (size_t packed = 0, total = DlSystem::DimSize(dims); packed < total; ++packed) {
            visit(packed, offset / elementSize);
            for (size_t axis = dims.size(); axis-- > 0;) {
                offset += strides[axis];
                if (++index[axis] < dims[axis])
                    break;
                offset -= dims[axis] * strides[axis];
                index[axis] = 0;
            }
        }
        return true;
    }

protected:
    // Whether the buffer has memory, of the rank of `dims`, in which its strides keep every element of that shape.
    bool Covers(const DlSystem::Dims& dims) const;

private:
    [[noreturn]] void RaiseUnsupportedCopy(const char* direction) const;

    void* m_Address;
    size_t m_Size;
    vtu::DlSystem::TensorShape m_Strides;
};

// Packed memory of one precision: what the executor wraps a graph's operands in.
class UniformUserBuffer final : public UserBuffer {
public:
    UniformUserBuffer(void* address, const DlSystem::Dims& dims, DlSystem::Precision precision);

    // The float encoding, whatever the precision.
    vtu::DlSystem::UserBufferEncoding& getEncoding() override { return s_Meta; }
    const vtu::DlSystem::UserBufferEncoding& getEncoding() const override { return s_Meta; }

    // False, with nothing copied, unless the buffer holds 32-bit floats.
    bool copyToFloat(float* destination, const DlSystem::Dims& dims) const override;
    bool copyFromFloat(const float* source, const DlSystem::Dims& dims) override;

    SourceType getSourceType() const override { return SourceType::CPU; }
    DlSystem::Precision getDataType() const override { return m_Precision; }
    std::string TypeDesc() const override { return "uniform"; }

private:
    static vtu::DlSystem::UserBufferEncodingFloat s_Meta;

    DlSystem::Precision m_Precision;
};

} // namespace DnnRuntime
