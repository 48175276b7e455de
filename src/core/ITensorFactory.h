// The public way to make host tensors.
#pragma once

#include "core/ITensor.h"

namespace vtu::DlSystem {

// A failure gives an empty pointer.
class ITensorFactory {
public:
    virtual ~ITensorFactory() = default;

    // Filled with zeros.
    virtual std::unique_ptr<ITensor> createTensor(const TensorShape& shape) noexcept = 0;
    // Consumes one record that ITensor::serialize wrote.
    virtual std::unique_ptr<ITensor> createTensor(std::istream& input) noexcept = 0;
    // Of `size` elements, whatever the shape multiplies to, each the unscaled value of a byte.
    virtual std::unique_ptr<ITensor> createTensor(const TensorShape& shape, const unsigned char* data,
                                                  size_t size) noexcept = 0;
};

} // namespace vtu::DlSystem
