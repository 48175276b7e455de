// A host tensor of signed fixed-point codes, which is read and written as floats.
#pragma once

#include "DnnRuntime/tensors/IPlatformTensor.h"
#include "core/FixedPointParms.h"

namespace DnnRuntime {

class CpuFloatTensor;

// Only Qmn8 and Qmn16 are converted. Any other precision gets four bytes an element and iterates as Qmn8.
class FxpTensor : public IPlatformTensor {
public:
    FxpTensor(const DlSystem::Dims& dims, const DlSystem::FixedPointParms& parms);
    FxpTensor(const FxpTensor&) = delete;
    FxpTensor& operator=(const FxpTensor&) = delete;

    // Replaces the codes by zeros.
    void allocateDataBuffer();

    int8_t* data8() { return static_cast<int8_t*>(m_Codes.get()); }
    const int8_t* data8() const { return static_cast<const int8_t*>(m_Codes.get()); }
    int16_t* data16() { return static_cast<int16_t*>(m_Codes.get()); }
    const int16_t* data16() const { return static_cast<const int16_t*>(m_Codes.get()); }

    // Takes the source's first elements, whatever its shape; raises if it has too few.
    void copyFrom(const CpuFloatTensor* source);

    iterator makeItr(size_t offset) { return iterator(MakeImpl(offset)); }
    const_iterator makeConstItr(size_t offset) const { return const_iterator(MakeImpl(offset)); }

    iterator begin() override { return makeItr(0); }
    iterator end() override { return makeItr(getSize()); }
    const_iterator cbegin() const override { return makeConstItr(0); }
    const_iterator cend() const override { return makeConstItr(getSize()); }
    std::unique_ptr<DlSystem::ITensorItrImpl> getItrImpl() const override { return MakeImpl(0); }

private:
    std::unique_ptr<DlSystem::ITensorItrImpl> MakeImpl(size_t offset) const;

    DlSystem::FixedPointParms m_Parms;
    // Points at the first code and owns the aligned buffer around it.
    std::shared_ptr<void> m_Codes;
};

} // namespace DnnRuntime
