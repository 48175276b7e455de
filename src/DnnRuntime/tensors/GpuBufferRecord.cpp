/*
 * Lets a buffer record answer for its batch by holding tensor ids instead of tensors, so that
 * changes to the tensors go through the catalog.
 */
#include "DnnRuntime/tensors/GpuBufferRecord.h"

#include "DnnRuntime/tensors/GpuBufferCatalog.h"

namespace DnnRuntime {

GpuBufferRecord::GpuBufferRecord(DlSystem::Dims fullDims, std::shared_ptr<TensorLayout> layout,
                                 std::vector<int> tensorIds)
    : m_Layout(std::move(layout)), m_FullDims(std::move(fullDims)), m_TensorIds(std::move(tensorIds))
{}

GpuBufferRecord::GpuBufferRecord(DlSystem::Dims fullDims, const TensorLayout& layout, std::vector<int> tensorIds)
    : GpuBufferRecord(std::move(fullDims), std::make_shared<TensorLayout>(layout), std::move(tensorIds))
{}

int GpuBufferRecord::TensorId(size_t batchIndex) const
{
    return batchIndex < m_TensorIds.size() ? m_TensorIds[batchIndex] : GpuBufferCatalog::INVALID_ID;
}

void GpuBufferRecord::SetLayout(const TensorLayout& layout, GpuBufferCatalog& catalog)
{
    // Replaces the pointer instead of writing through it: other holders of the old layout keep it,
    // while this record and its tensors share one new object.
    m_Layout = std::make_shared<TensorLayout>(layout);
    for (const int id : m_TensorIds)
        catalog.GetTensorRecord(id).SetLayout(m_Layout);
}

} // namespace DnnRuntime
