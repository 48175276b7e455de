/*
 * Sizes and binds the launches that turn an (H, W, C) image into the scale and bias of a
 * normalization, either in one launch or in four phases. Phase 1 leaves partial sums in a scratch
 * buffer, phase 2 reduces them to means, phase 3 reads the image again together with those means,
 * and phase 4 combines its sums with gamma and beta. The phases must run in that order. Phases 1
 * and 3 derive their split from the same dimensions, so one count from GetNumCoopThreads fits both
 * phase 2 and phase 4.
 */
#include "DnnRuntime/kernels/compute/BatchNormStatisticsKernels.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

// The work items that share a row of the plane.
size_t CooperatingColumns(size_t width)
{
    // Rounds the width up to a power of two and stops at 32: a width of 20 gives 32, a width of 5
    // gives 8.
    constexpr size_t kMost = 32;
    size_t columns = 1;
    while (columns < std::min(width, kMost))
        columns *= 2;
    return columns;
}

// The work items that share a column: twice as many for four times the positions.
size_t CooperatingRows(size_t positionsPerColumn)
{
    // Starts at 4 and doubles at 1024, 4096 and 16384 positions, so 1568 positions give 8 rows.
    // The result is a power of two from 4 to 32, which the local depth of the partial sums relies
    // on.
    constexpr size_t kMost = 32;
    size_t rows = 4;
    for (size_t threshold = 1024; rows < kMost && positionsPerColumn >= threshold; threshold *= 4)
        rows *= 2;
    return rows;
}

float InverseArea(const Dims& dims)
{
    // The area is that of the padded image dimensions. The division is done in double and narrowed
    // once at the end.
    const Dims image = PaddedImageDims(dims);
    return static_cast<float>(1.0 / static_cast<double>(image[0] * image[1]));
}

// The local range of phases 2 and 4: a few groups, as far as the limit allows.
cl::NDRange SplitIntoGroups(const ContextPtr& context, const cl::NDRange& global, size_t maxGroup)
{
    // Only the first dimension is split. With 12 items and a large enough limit this gives 4
    // groups of 3; 6 items fail the test for 4 and become 3 groups of 2. Counts such as 5 or 7
    // fall through to the general rectangle.
    const size_t items = global.get()[0];
    for (const size_t groups : {4u, 3u, 2u}) {
        if (items % groups == 0)
            return {LargestDivisor(items, std::min(items / groups, maxGroup)), 1, 1};
    }
    return ComputeDefault2DDimensionsRect(context, global, maxGroup, maxGroup);
}

} // namespace

size_t calc_scratch_size(size_t count, const Dims& dims)
{
    // Padded channels get room too, so the buffers between the phases agree on one length per
    // partial result.
    return count * PaddedImageDims(dims)[2];
}

BatchNormComputeWeightsKernelBase::BatchNormComputeWeightsKernelBase(const ContextPtr& context, const Dims& dims,
                                                                     Statistic statistic)
    : ScaleAndBiasKernel(context,
                         statistic == Statistic::RootMeanSquare ? "batchnorm_computeweights_rms_parallel"
                                                                : "batchnorm_computeweights_parallel",
                         createSlots<ActivationsNDSlot>(), ScaleAndBiasSlots(), dims),
      m_Statistic(statistic)
{
    m_InputDim = m_OutputDim = PaddedImageDims(dims);
    // Root mean square uses a single row of work items and is told the number of channel groups as
    // an argument; the other statistic gets one row for each channel group.
    m_GlobalKernelDim = {CooperatingColumns(dims[1]),
                         statistic == Statistic::RootMeanSquare ? 1 : PackedChannels(dims[2]), 1};
}

void BatchNormComputeWeightsKernelBase::SetupKernelArguments(cl::Kernel& kernel)
{
    constexpr size_t kBytesPerItem = sizeof(cl_float4);
    // Each work item of a group owns one float4 of local memory, so the group is bounded by that
    // memory as well as by the device: 32768 bytes would allow 2048 items. The local range has to
    // be settled before the arguments, because its size determines the local buffer.
    const size_t maxGroup = std::min<size_t>(GetMaxWorkGroupSize(), m_Context->GetLocalMemSize() / kBytesPerItem);
    const size_t* global = m_GlobalKernelDim.get();
    m_LocalKernelDim = ComputeDefault1DLocalKernelDimWithFixedDims(global[1], 1, global[0], 1, 1, maxGroup);
    const size_t groupSize = m_LocalKernelDim.get()[0] * m_LocalKernelDim.get()[1];

    ArgumentSetter arguments = SetArguments(kernel, UnfoldedInput(0), Int(m_InputDim[1]), Int(m_InputDim[0]));
    if (m_Statistic == Statistic::RootMeanSquare)
        arguments.Add(Int(PackedChannels(m_InputDim[2])));
    arguments.Add(Weight(0), Weight(1), Output(0), Output(1), cl::Local(groupSize * kBytesPerItem));
}

BatchNormPartialSumsKernel::BatchNormPartialSumsKernel(const ContextPtr& context, const std::string& name,
                                                       SlotList inputSlots, const Dims& dims)
    : GPUNeuralNetworkKernel(context, name, std::move(inputSlots), createSlots<BufferSlot<float>>())
{
    m_InputDim = PaddedImageDims(dims);
    m_Columns = CooperatingColumns(dims[1]);
    // A 224 by 224 image has 32 columns, which leaves 7 * 224 = 1568 positions for each, hence 8
    // rows and 256 partial results per channel. Both counts must be set before GetNumCoopThreads
    // is called below.
    m_Rows = CooperatingRows(dims[1] / m_Columns * dims[0]);
    m_OutputDim = {calc_scratch_size(GetNumCoopThreads(), dims)};
    m_GlobalKernelDim = {PackedChannels(dims[2]), m_Columns, m_Rows};
}

cl::NDRange BatchNormPartialSumsKernel::CalcDefaultLocalWorkDim() const
{
    const size_t maxGroup = GetMaxWorkGroupSize();
    const size_t groups = m_GlobalKernelDim.get()[0];
    const size_t x = std::min<size_t>(groups, 4);
    // With 4 channel groups and 32 columns, these depths fill the limits exactly: 4 * 32 * 8 =
    // 1024, 4 * 32 * 4 = 512 and 4 * 32 * 2 = 256. Six channel groups are not divisible by 4 and
    // take the default range.
    const size_t z = maxGroup >= 1024 ? m_Rows / 4 : maxGroup >= 512 ? 4 : maxGroup >= 256 ? 2 : 1;
    if (groups % x != 0 || x * m_Columns * z > maxGroup)
        return DefaultLocalRange();
    return {x, m_Columns, z};
}

void BatchNormPartialSumsKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = CalcDefaultLocalWorkDim();
    ArgumentSetter arguments =
        SetArguments(kernel, UnfoldedInput(0), Int(m_InputDim[1]), Int(m_InputDim[0]), Int(m_Columns), Int(m_Rows));
    // The means sit between the split and the output, so both programs share the rest of the
    // argument order.
    if (NumInputs() > 1)
        arguments.Add(Input(1));
    arguments.Add(Output(0));
}

BatchNormComputeWeightsOptimizedPhase2Kernel::BatchNormComputeWeightsOptimizedPhase2Kernel(const ContextPtr& context,
                                                                                           const Dims& dims,
                                                                                           unsigned short count)
    : GPUNeuralNetworkKernel(context, "batchnorm_computeweights_phase2", createSlots<BufferSlot<float>>(),
                             createSlots<BufferSlot<float>>()),
      m_InverseArea(InverseArea(dims)), m_Count(count)
{
    m_InputDim = {calc_scratch_size(count, dims)};
    m_OutputDim = {calc_scratch_size(1, dims)};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_InputDim);
}

void BatchNormComputeWeightsOptimizedPhase2Kernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = SplitIntoGroups(m_Context, m_GlobalKernelDim, GetMaxWorkGroupSize());
    SetArguments(kernel, m_InverseArea, Int(m_Count), Input(0), Output(0));
}

std::shared_ptr<BatchNormComputeWeightsOptimizedPhase4Kernel>
BatchNormComputeWeightsOptimizedPhase4Kernel::Create(const ContextPtr& context, const Dims& dims, unsigned short count,
                                                     const WeightsPtr& gamma, const WeightsPtr& beta)
{
    auto kernel = std::make_shared<BatchNormComputeWeightsOptimizedPhase4Kernel>(context, dims, count);
    kernel->LoadWeights(*gamma, *beta);
    return kernel;
}

BatchNormComputeWeightsOptimizedPhase4Kernel::BatchNormComputeWeightsOptimizedPhase4Kernel(const ContextPtr& context,
                                                                                           const Dims& dims,
                                                                                           unsigned short count)
    : ScaleAndBiasKernel(context, "batchnorm_computeweights_phase4",
                         createSlots<BufferSlot<float>, BufferSlot<float>>(), ScaleAndBiasSlots(), dims),
      m_Count(count)
{
    // Keeps the image shape rather than a buffer length, since GetInputDim and the inverse area
    // are both derived from it.
    m_InputDim = dims;
    m_OutputDim = {calc_scratch_size(1, dims)};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void BatchNormComputeWeightsOptimizedPhase4Kernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = SplitIntoGroups(m_Context, m_GlobalKernelDim, GetMaxWorkGroupSize());
    // The sums of phase 3 (input 1) are bound ahead of the means (input 0), the reverse of the
    // slot order.
    SetArguments(kernel, InverseArea(m_InputDim), Int(m_Count), Weight(0), Weight(1), Output(0), Output(1), Input(1),
                 Input(0));
}

} // namespace DnnRuntime
