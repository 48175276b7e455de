// The host tensor that GPU tensors are filled from and read into.
#pragma once

#include "DnnRuntime/tensors/HostTensor.h"

#include <memory>

namespace DlSystem {
class Span;
}

namespace DnnRuntime {

class CpuFloatTensor : public HostTensor<float> {
public:
    CpuFloatTensor() = default;
    explicit CpuFloatTensor(const DlSystem::Dims& dims, float* data = nullptr) : HostTensor(dims, data) {}

    // `count` elements, whatever the dimensions multiply to, each the unscaled value of a byte.
    CpuFloatTensor(const DlSystem::Dims& dims, size_t count, const unsigned char* bytes);

    // Views that keep their data alive.
    CpuFloatTensor(const DlSystem::Dims& dims, std::shared_ptr<float> data);
    explicit CpuFloatTensor(const std::shared_ptr<DlSystem::Span>& span);

    vtu::DlSystem::ITensorItr<false> begin() override;
    vtu::DlSystem::ITensorItr<false> end() override;
    vtu::DlSystem::ITensorItr<true> cbegin() const override;
    vtu::DlSystem::ITensorItr<true> cend() const override;
    std::unique_ptr<DlSystem::ITensorItrImpl> getItrImpl() const override;

private:
    template <bool IsConst>
    vtu::DlSystem::ITensorItr<IsConst> IteratorAt(size_t position) const;

    std::shared_ptr<float> m_SharedData;
};

} // namespace DnnRuntime
