// What every tensor of the runtime has, on the host or on the GPU: dimensions, an element count and strides.
#pragma once

#include "core/Dims.h"
#include "core/ITensor.h"

namespace DnnRuntime {

class IPlatformTensor : public vtu::DlSystem::ITensor {
public:
    // Packed row-major strides, in elements.
    static DlSystem::Dims calcStrides(const DlSystem::Dims& dims);

    // Sets the dimensions with the count and strides that follow from them. The data is not touched.
    void SetDims(const DlSystem::Dims& dims);

    const DlSystem::Dims& getDimensions() const { return m_Dims; }
    const DlSystem::Dims& getStrides() const { return m_Strides; }
    size_t getSize() const override { return m_Size; }
    vtu::DlSystem::TensorShape getShape() const override;

    // Writes version, rank, dimensions and strides as 32-bit integers, then the elements as floats.
    void serialize(std::ostream& stream) const override;

    // Only some host tensors can be iterated; here these raise.
    vtu::DlSystem::ITensorItr<false> begin() override;
    vtu::DlSystem::ITensorItr<false> end() override;
    vtu::DlSystem::ITensorItr<true> cbegin() const override;
    vtu::DlSystem::ITensorItr<true> cend() const override;
    std::unique_ptr<DlSystem::ITensorItrImpl> getItrImpl() const override;

protected:
    // For data whose element count is not the product of its dimensions, such as a subsampled camera frame.
    void SetSize(size_t count) { m_Size = count; }

    // Enough elements for the count and for the dimensions; more than can be allocated if their product wraps.
    size_t GetStorageCount() const;

private:
    DlSystem::Dims m_Dims;
    size_t m_Size = 0;
    DlSystem::Dims m_Strides;
};

// The number of dimensions above 1. A shape of ones counts as one dimension, an empty shape as none.
size_t DimNonTrivial(const DlSystem::Dims& dims);
size_t DimNonTrivial(const vtu::DlSystem::TensorShape& shape);

} // namespace DnnRuntime
