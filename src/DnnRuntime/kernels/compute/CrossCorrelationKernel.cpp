/*
 * Checks the shapes for a correlation of two images and sets the output and work sizes from them.
 * The filter's shape is held apart from the input's, and argument setup passes the shared channel
 * count in pixels.
 */
#include "DnnRuntime/kernels/compute/CrossCorrelationKernel.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;

constexpr size_t kColumnsPerWorkItem = 4;

const SlotList s_InputSlots = createSlots<ActivationsNDSlot, ActivationsNDSlot>();
const SlotList s_OutputSlots = createSlots<ActivationsNDSlot>();

} // namespace

CrossCorrelationKernel::CrossCorrelationKernel(const ContextPtr& context, const Dims& inputDims, const Dims& filterDims,
                                               const Dims& outputDims)
    : GPUNeuralNetworkKernel(context, "cross_correlation", s_InputSlots, s_OutputSlots),
      m_FilterDim(RoundUp4Back(filterDims))
{
    m_InputDim = RoundUp4Back(inputDims);
    // Channel counts are compared after padding, so 5 and 8 match.
    if (inputDims.size() != 3 || filterDims.size() != 3 || outputDims.size() < 2 ||
        m_InputDim.back() != m_FilterDim.back())
        Raise(ErrorCode::GpuTensorDimsInvalid, "Cannot correlate ", DimString(inputDims), " with ",
              DimString(filterDims));

    m_OutputDim = {outputDims[0], outputDims[1], kChannelsPerPixel};
    // A work item covers four output columns; a width of 10 takes 3 items.
    m_GlobalKernelDim = {1, DivideRoundingUp(outputDims[1], kColumnsPerWorkItem), outputDims[0]};
}

void CrossCorrelationKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    SetArguments(kernel, Input(0), Input(1), Output(0), Short(PackedChannels(m_InputDim.back())));
}

} // namespace DnnRuntime
