// The iterators that show fixed-point codes as floats.
#pragma once

#include "core/FixedPointParms.h"
#include "core/ITensorItrImpl.h"

#include <cstdint>
#include <memory>

namespace DnnRuntime {

// A reference refers to a float inside the iterator. A value written there reaches the tensor when the iterator next
// moves, hands out another reference, is copied or is destroyed. Outside the tensor it reads 0 and stores nothing.
class FxpTensorItrBase : public DlSystem::ITensorItrImpl {
public:
    float getValue() const override { return m_Value; }
    float& getReference() override { return getReferenceAt(0); }
    float& getReferenceAt(size_t offset) override;
    void increment(int count) override { MoveTo(m_Position + static_cast<size_t>(count)); }
    void decrement(int count) override { MoveTo(m_Position - static_cast<size_t>(count)); }
    // Counts from the element at which the iterator was made.
    size_t getPosition() override { return m_Position - m_Base; }

protected:
    FxpTensorItrBase(size_t base, size_t count) : m_Base(base), m_Count(count), m_Position(base) {}

    // Between m_Value and the code at m_Index.
    virtual void writeRef() = 0;
    virtual void readRef() = 0;

    void Load(size_t index);
    void Store();
    void MoveTo(size_t position);

    // All count from the tensor's first element. A place before it wraps around, and so lies beyond m_Count too.
    size_t m_Base;
    size_t m_Count;
    size_t m_Position;
    size_t m_Index = 0;
    float m_Value = 0.0F;

private:
    float m_LoadedValue = 0.0F; // m_Value when it was last loaded or stored
    bool m_Dirty = false;
};

template <typename Code, float (*ToFloat)(Code, const DlSystem::FixedPointParms&),
          Code (*ToCode)(float, const DlSystem::FixedPointParms&)>
class FxpTensorItr final : public FxpTensorItrBase {
public:
    // Shares the codes, so that a late store cannot touch freed memory.
    FxpTensorItr(const std::shared_ptr<void>& codes, size_t base, size_t count, const DlSystem::FixedPointParms& parms)
        : FxpTensorItrBase(base, count), m_Codes(std::static_pointer_cast<Code>(codes)), m_Parms(parms)
    {
        Load(base);
    }
    FxpTensorItr(const FxpTensorItr&) = default;
    ~FxpTensorItr() override { Store(); }

    // For comparing iterators only: there is no float at this address.
    float* dataPointer() const override
    {
        return reinterpret_cast<float*>(m_Codes.get() + static_cast<std::ptrdiff_t>(m_Position));
    }
    std::unique_ptr<ITensorItrImpl> clone() override
    {
        // A write that both still owed could be stored by the one over a later write of the other.
        Store();
        return std::make_unique<FxpTensorItr>(*this);
    }

private:
    void writeRef() override { m_Codes.get()[m_Index] = ToCode(m_Value, m_Parms); }
    void readRef() override { m_Value = ToFloat(m_Codes.get()[m_Index], m_Parms); }

    std::shared_ptr<Code> m_Codes;
    DlSystem::FixedPointParms m_Parms;
};

using FxpTensor8Itr = FxpTensorItr<int8_t, DlSystem::fixed8ToFloat, DlSystem::floatToFixed8>;
using FxpTensor16Itr = FxpTensorItr<int16_t, DlSystem::fixed16ToFloat, DlSystem::floatToFixed16>;

} // namespace DnnRuntime
