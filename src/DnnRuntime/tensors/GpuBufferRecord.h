// A logical buffer of a network: its declared dimensions and the tensors, one per batch element, that hold it.
#pragma once

#include "DnnRuntime/tensors/TensorLayout.h"

#include <memory>
#include <vector>

namespace DnnRuntime {

class GpuBufferCatalog;

// A value; copies share the layout.
class GpuBufferRecord {
public:
    GpuBufferRecord(DlSystem::Dims fullDims, std::shared_ptr<TensorLayout> layout, std::vector<int> tensorIds);
    GpuBufferRecord(DlSystem::Dims fullDims, const TensorLayout& layout, std::vector<int> tensorIds);

    const DlSystem::Dims& FullDim() const { return m_FullDims; }
    const TensorLayout& Layout() const { return *m_Layout; }
    DataArrangement Arrangement() const { return m_Layout->arrangement; }
    cl_channel_type ScalarType() const { return m_Layout->scalarType; }
    const DlSystem::Dims& NaturalDim() const { return m_Layout->naturalDims; }
    const DlSystem::Dims& PaddedDim() const { return m_Layout->paddedDims; }
    size_t NumNativeDims() const { return NaturalDim().size(); }
    size_t NumBatchDims() const { return m_FullDims.size() - NumNativeDims(); }

    size_t BatchSize() const { return m_TensorIds.size(); }
    std::vector<int> TensorIds() const { return m_TensorIds; }

    // GpuBufferCatalog::INVALID_ID beyond the batch.
    int TensorId(size_t batchIndex) const;

    // Changes this record and its tensors, but no other copy of the record, the catalog's own included.
    void SetLayout(const TensorLayout& layout, GpuBufferCatalog& catalog);

private:
    std::shared_ptr<TensorLayout> m_Layout;
    DlSystem::Dims m_FullDims;
    std::vector<int> m_TensorIds;
};

} // namespace DnnRuntime
