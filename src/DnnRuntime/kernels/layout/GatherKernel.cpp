/*
 * Sets up gathering along one axis of a float buffer. Create picks a kernel that handles each
 * dimension separately up to rank 3, and beyond that one that folds the shape into three extents.
 */
#include "DnnRuntime/kernels/layout/GatherKernel.h"

namespace DnnRuntime {
namespace {

using DlSystem::IndexBackward;

constexpr size_t kRangeRank = 3;

const SlotList s_InputSlots = createSlots<BufferSlot<float>, BufferSlot<int>>();
const SlotList s_OutputSlots = createSlots<BufferSlot<float>>();

} // namespace

std::shared_ptr<GatherKernel> GatherKernel::Create(const ContextPtr& context, const Dims& dims, size_t axis,
                                                   size_t count)
{
    if (dims.size() > kRangeRank)
        return std::make_shared<GatherKernelBatch>(context, dims, count, axis);
    return std::make_shared<GatherKernel>(context, dims, "gather_batchsz", axis, count);
}

GatherKernel::GatherKernel(const ContextPtr& context, const Dims& dims, const std::string& name, size_t axis,
                           size_t count)
    : GPUNeuralNetworkKernel(context, name, s_InputSlots, s_OutputSlots), m_Axis(axis), m_Count(count)
{
    if (axis >= dims.size())
        Raise(ErrorCode::GpuKernelParamInvalid, "Cannot gather along axis ", axis, " of ", DlSystem::DimString(dims));
    m_InputDim = m_OutputDim = dims;
    m_OutputDim[axis] = count;
}

void GatherKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // The constructor accepts any rank, so a direct caller can still get here with too many
    // dimensions.
    if (m_InputDim.size() > kRangeRank)
        Raise(ErrorCode::GpuKernelParamInvalid, "Kernel ", GetName(), " cannot gather from ",
              DlSystem::DimString(m_InputDim));

    m_GlobalKernelDim = {IndexBackward(m_OutputDim, 0, 1), IndexBackward(m_OutputDim, 1, 1),
                         IndexBackward(m_OutputDim, 2, 1)};
    m_LocalKernelDim = DefaultLocalRange();
    const auto extent = [this](size_t fromLast) { return UInt(IndexBackward(m_InputDim, fromLast, 1)); };
    // The axis is passed counted from the last dimension: axis 0 of rank 3 becomes 2.
    SetArguments(kernel, Input(0), Output(0), Input(1), UInt(m_InputDim.size() - 1 - m_Axis), extent(0), extent(1),
                 extent(2));
}

void GatherKernelBatch::SetupKernelArguments(cl::Kernel& kernel)
{
    // For (2, 3, 4, 5), axis 1 and six indices, a slice is 4 x 5 = 20 values and the range {20, 6,
    // 2}. One outer step is 60 values in the input and 120 in the output.
    const size_t sliceRank = m_InputDim.size() - 1 - m_Axis;
    const size_t slice = DlSystem::NativeSize(m_InputDim, sliceRank);
    m_GlobalKernelDim = {slice, m_Count, DlSystem::BatchSize(m_InputDim, sliceRank + 1)};
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Output(0), Input(1), UInt(slice), UInt(slice * m_InputDim[m_Axis]),
                 UInt(slice * m_Count));
}

} // namespace DnnRuntime
