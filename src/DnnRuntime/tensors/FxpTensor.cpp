/*
 * Floats are stored here as one- or two-byte codes and read back through iterators that decode
 * them. The precision in the parameters decides the width of a code, the conversion and the kind
 * of iterator, so those choices have to agree. The constructor allocates at once, and copyFrom
 * then writes into that buffer.
 */
#include "DnnRuntime/tensors/FxpTensor.h"

#include "DnnRuntime/tensors/AlignedBuffer.h"
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/FxpTensorItr.h"
#include "core/Error.h"

namespace DnnRuntime {
namespace {

using DlSystem::Precision;

// In bytes, for codes of one byte; it shrinks as the codes grow.
constexpr size_t kAlignment = 64;

size_t CodeSize(Precision precision)
{
    const bool converted = precision == Precision::Qmn8 || precision == Precision::Qmn16;
    return converted ? elementSize(precision) : sizeof(int32_t);
}

} // namespace

FxpTensor::FxpTensor(const DlSystem::Dims& dims, const DlSystem::FixedPointParms& parms) : m_Parms(parms)
{
    SetDims(dims);
    allocateDataBuffer();
}

void FxpTensor::allocateDataBuffer()
{
    const size_t codeSize = CodeSize(m_Parms.GetPrecision());
    const auto storage = std::make_shared<AlignedBuffer<signed char>>();
    // The size is in bytes, and the alignment comes to 64 for Qmn8, 64 / 2 = 32 for Qmn16 and 64 /
    // 4 = 16 for the rest.
    storage->resize(DlSystem::SaturatedProduct({GetStorageCount(), codeSize}), kAlignment / codeSize);
    // Iterators made earlier share the old codes and go on using those.
    m_Codes = std::shared_ptr<void>(storage, storage->data());
}

void FxpTensor::copyFrom(const CpuFloatTensor* source)
{
    if (source->getSize() < getSize())
        DlSystem::Raise(DlSystem::ErrorCode::GpuLayerParamInvalid, "Cannot fill a fixed-point tensor of ", getSize(),
                        " elements from ", source->getSize());

    const auto convert = [&](auto* codes, auto toCode) {
        for (size_t i = 0; i < getSize(); ++i)
            codes[i] = toCode(source->data()[i], m_Parms);
    };
    // With any other precision neither branch runs, and the codes stay as they were.
    if (m_Parms.GetPrecision() == Precision::Qmn8)
        convert(data8(), DlSystem::floatToFixed8);
    else if (m_Parms.GetPrecision() == Precision::Qmn16)
        convert(data16(), DlSystem::floatToFixed16);
}

std::unique_ptr<DlSystem::ITensorItrImpl> FxpTensor::MakeImpl(size_t offset) const
{
    if (m_Parms.GetPrecision() == Precision::Qmn16)
        return std::make_unique<FxpTensor16Itr>(m_Codes, offset, getSize(), m_Parms);
    return std::make_unique<FxpTensor8Itr>(m_Codes, offset, getSize(), m_Parms);
}

} // namespace DnnRuntime
