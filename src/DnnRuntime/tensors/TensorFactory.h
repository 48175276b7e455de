// Makes host float tensors from shapes, bytes and streams.
#pragma once

#include "core/ITensorFactory.h"

namespace DnnRuntime {

class TensorFactory : public vtu::DlSystem::ITensorFactory {
public:
    using TensorPtr = std::unique_ptr<vtu::DlSystem::ITensor>;

    // At least one dimension, and none of them 0.
    static bool isValidTensorShape(const vtu::DlSystem::TensorShape& shape);

    TensorPtr createTensor(const vtu::DlSystem::TensorShape& shape) noexcept override;
    TensorPtr createTensor(std::istream& input) noexcept override;
    TensorPtr createTensor(const vtu::DlSystem::TensorShape& shape, const unsigned char* data,
                           size_t size) noexcept override;
};

} // namespace DnnRuntime
