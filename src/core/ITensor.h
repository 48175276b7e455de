// The public tensor interface.
#pragma once

#include "core/ITensorItr.h"
#include "core/TensorShape.h"

#include <iosfwd>
#include <limits>
#include <memory>

namespace vtu::DlSystem {

class ITensor {
public:
    using iterator = ITensorItr<false>;
    using const_iterator = ITensorItr<true>;

    // Lets the holder of a unique_ptr<ITensor> destroy the concrete tensor.
    virtual ~ITensor() = default;

    virtual iterator begin() = 0;
    virtual const_iterator cbegin() const = 0;
    virtual iterator end() = 0;
    virtual const_iterator cend() const = 0;
    virtual TensorShape getShape() const = 0;
    // In elements.
    virtual size_t getSize() const = 0;
    virtual void serialize(std::ostream& stream) const = 0;
    virtual bool isQuantized() { return false; }
    // NaN stands for having no scale: it spreads through the arithmetic of a caller that did not
    // ask isQuantized() first.
    virtual float GetDelta() { return std::numeric_limits<float>::quiet_NaN(); }
    virtual float GetOffset() { return std::numeric_limits<float>::quiet_NaN(); }
    // The caller owns the result and can hand it to ITensorItr, which keeps a clone of it.
    virtual std::unique_ptr<::DlSystem::ITensorItrImpl> getItrImpl() const = 0;
};

} // namespace vtu::DlSystem
