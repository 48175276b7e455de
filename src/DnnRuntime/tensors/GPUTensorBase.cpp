/*
 * Implements what tensors share whatever memory they use: access to the context, reading back with
 * smaller dimensions, and unmapping with an optional later remap. The context is held weakly, so
 * operations that need it lock it first and raise if it has gone. unmapMemory() records whether
 * remapMemory() should map again, and the derived class does the actual mapping and unmapping.
 */
#include "DnnRuntime/tensors/GPUTensorBase.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/LockContext.h"
#include "core/Error.h"

#include <algorithm>
#include <functional>

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;

namespace {

// Copies the corner of `source` that has the dimensions of `target`.
void CopyCorner(const CpuFloatTensor& source, CpuFloatTensor& target)
{
    const Dims& dims = target.getDimensions();
    for (size_t first = 0; first < target.getSize(); first += dims.back()) {
        size_t offset = 0;
        // Each quotient and remainder recovers one index of the target row. For a target of (2, 3,
        // 4) and a source of (2, 5, 8), first = 16 is row (1, 1), at source offset 40 + 8 = 48.
        for (size_t axis = 0; axis + 1 < dims.size(); ++axis)
            offset += first / target.getStrides()[axis] % dims[axis] * source.getStrides()[axis];
        std::copy_n(source.data() + offset, dims.back(), target.data() + first);
    }
}

} // namespace

GPUTensorBase::GPUTensorBase(const std::shared_ptr<GPUContext>& context, const Dims& dims, cl_mem_flags flags)
    : IGPUTensor(dims), m_Context(context), m_MemFlags(flags | CL_MEM_ALLOC_HOST_PTR)
{
    RequireContext();
}

std::shared_ptr<GPUContext> GPUTensorBase::RequireContext() const
{
    return LockContext(m_Context);
}

std::shared_ptr<CpuFloatTensor> GPUTensorBase::asFloatTensorWithDims(const Dims& dims)
{
    std::shared_ptr<CpuFloatTensor> full = asFloatTensor();
    const Dims& fullDims = full->getDimensions();
    if (dims == fullDims)
        return full;

    // Fewer rows of the same length are the start of the data. A narrower row is not, even with all its channels.
    const bool sameRank = dims.size() == fullDims.size();
    const bool isPrefix =
        fullDims.size() == 1 || (sameRank && std::equal(dims.begin() + 1, dims.end(), fullDims.begin() + 1));
    // The result points into the full tensor's data and shares its ownership, so nothing is copied
    // and the whole allocation lives as long as the view.
    if (isPrefix && DlSystem::DimSize(dims) <= full->getSize())
        return std::make_shared<CpuFloatTensor>(dims, std::shared_ptr<float>(full, full->data()));

    if (!sameRank || !std::equal(dims.begin(), dims.end(), fullDims.begin(), std::less_equal<>()))
        DlSystem::Raise(ErrorCode::GpuTensorDimsInvalid, "Dimensions ", DlSystem::DimString(dims),
                        " exceed GPU tensor dimensions ", DlSystem::DimString(fullDims));

    auto cropped = std::make_shared<CpuFloatTensor>(dims);
    CopyCorner(*full, *cropped);
    return cropped;
}

void GPUTensorBase::unmapMemory(bool remapLater)
{
    // A tensor that is not mapped also keeps its earlier remap choice.
    if (!isMapped())
        return;
    RequireContext();
    Unmap();
    m_RemapLater = remapLater;
}

void GPUTensorBase::remapMemory(bool nonBlocking)
{
    if (m_RemapLater)
        mapMemory(nonBlocking);
}

void GPUTensorBase::waitForCompletion()
{
    // The handle is null until a command has filled the event, and waiting on a null event is an
    // error in OpenCL.
    if (m_Event())
        DNN_RUNTIME_CL_CHECK(m_Event.wait());
}

} // namespace DnnRuntime
