// What the public tensor iterator forwards to when a tensor's elements are not plain floats in memory.
#pragma once

#include <cstddef>
#include <memory>

namespace DlSystem {

class ITensorItrImpl {
public:
    virtual ~ITensorItrImpl() = default;

    virtual float getValue() const = 0;
    virtual float& getReference() = 0;
    // The element `offset` places after the current one.
    virtual float& getReferenceAt(size_t offset) = 0;
    virtual float* dataPointer() const = 0;
    virtual void increment(int count) = 0;
    virtual void decrement(int count) = 0;
    virtual size_t getPosition() = 0;
    virtual std::unique_ptr<ITensorItrImpl> clone() = 0;
};

// Over a contiguous array. The interface hands out references to float, so T can only be float.
template <typename T>
class FlatTensorItrImpl : public ITensorItrImpl {
public:
    explicit FlatTensorItrImpl(T* base) : m_Base(base) {}

    float getValue() const override { return m_Base[m_Position]; }
    float& getReference() override { return m_Base[m_Position]; }
    float& getReferenceAt(size_t offset) override { return m_Base[m_Position + offset]; }
    float* dataPointer() const override { return m_Base + m_Position; }
    void increment(int count) override { m_Position += static_cast<size_t>(count); }
    void decrement(int count) override { m_Position -= static_cast<size_t>(count); }
    size_t getPosition() override { return m_Position; }
    std::unique_ptr<ITensorItrImpl> clone() override { return std::make_unique<FlatTensorItrImpl>(*this); }

    // Writes through a reference are already in the array.
    void writeRef() {}

private:
    T* m_Base;
    size_t m_Position = 0;
};

} // namespace DlSystem
