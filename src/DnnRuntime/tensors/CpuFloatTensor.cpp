#include "DnnRuntime/tensors/CpuFloatTensor.h"

#include "core/Span.h"

namespace DnnRuntime {

using vtu::DlSystem::ITensorItr;

CpuFloatTensor::CpuFloatTensor(const DlSystem::Dims& dims, size_t count, const unsigned char* bytes)
{
    SetDims(dims);
    SetSize(count);
    allocateDataBuffer();
    std::copy_n(bytes, count, data());
}

CpuFloatTensor::CpuFloatTensor(const DlSystem::Dims& dims, std::shared_ptr<float> data)
    : HostTensor(dims, data.get()), m_SharedData(std::move(data))
{}

CpuFloatTensor::CpuFloatTensor(const std::shared_ptr<DlSystem::Span>& span)
    : CpuFloatTensor(span->extent(), DlSystem::FloatSpan(*span).data())
{}

std::unique_ptr<DlSystem::ITensorItrImpl> CpuFloatTensor::getItrImpl() const
{
    // Constant and mutable iterators share one kind of implementation; the iterator's type keeps the promise.
    return std::make_unique<DlSystem::FlatTensorItrImpl<float>>(const_cast<float*>(data()));
}

template <bool IsConst>
ITensorItr<IsConst> CpuFloatTensor::IteratorAt(size_t position) const
{
    // Moved there from the first element, so that the difference of two iterators is their distance.
    ITensorItr<IsConst> iterator(getItrImpl(), true, const_cast<float*>(data()));
    iterator += static_cast<int>(position);
    return iterator;
}

ITensorItr<false> CpuFloatTensor::begin()
{
    return IteratorAt<false>(0);
}

ITensorItr<false> CpuFloatTensor::end()
{
    return IteratorAt<false>(getSize());
}

ITensorItr<true> CpuFloatTensor::cbegin() const
{
    return IteratorAt<true>(0);
}

ITensorItr<true> CpuFloatTensor::cend() const
{
    return IteratorAt<true>(getSize());
}

} // namespace DnnRuntime
