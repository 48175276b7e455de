/*
 * Sets up two kernels that flatten an activation image into a vector, either whole or one batch
 * element at a time. Both pad the channels first and derive the vector's length from the padded
 * shape.
 */
#include "DnnRuntime/kernels/layout/FlattenImageKernel.h"

namespace DnnRuntime {
namespace {

const SlotList s_InputSlots = createSlots<ActivationsNDSlot>();
const SlotList s_OutputSlots = createSlots<Activations1DSlot>();

} // namespace

FlattenImageKernel::FlattenImageKernel(const ContextPtr& context, const Dims& dims)
    : GPUNeuralNetworkKernel(context, "flatten", s_InputSlots, s_OutputSlots)
{
    m_InputDim = RoundUp4Back(dims);
    // Padding channels are counted: (2, 3, 5) is padded to (2, 3, 8) and gives 48 values, not 30.
    m_OutputDim = {DlSystem::DimSize(m_InputDim)};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_InputDim);
}

void FlattenImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Output(0));
}

FlattenImageBatchKernel::FlattenImageBatchKernel(const ContextPtr& context, const Dims& dims, size_t batchIndex,
                                                 size_t batchRank)
    : GPUNeuralNetworkKernel(context, "flatten_batch", s_InputSlots, s_OutputSlots), m_BatchIndex(batchIndex)
{
    // The first two tests keep the subtraction from wrapping and leave the element at least one
    // dimension. For (4, 2, 8, 8, 16) and a batch rank of 2, indices 0 to 7 are valid.
    if (batchRank == 0 || batchRank >= dims.size() || batchIndex >= DlSystem::BatchSize(dims, dims.size() - batchRank))
        Raise(ErrorCode::GpuTensorDimsInvalid, "Image ", DlSystem::DimString(dims), " has no batch element ",
              batchIndex);
    m_InputDim = RoundUp4Back(dims);
    m_OutputDim = {DlSystem::NativeSize(m_InputDim, dims.size() - batchRank)};
}

void FlattenImageBatchKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    const GPUImageTensor& input = InputImage(0);
    // Taken from the bound image, so the input tensor must be set before this runs.
    m_GlobalKernelDim = {input.getPackedChannelsWidth(), input.getPackedChannelsHeight(), 1};
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, input, OutputImage(0), Int(m_BatchIndex), Int(PackedChannels(m_OutputDim[0])));
}

} // namespace DnnRuntime
