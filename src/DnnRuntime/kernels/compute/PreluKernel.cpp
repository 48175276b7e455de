/*
 * Runs a rectifier with one slope per channel as a kernel of its own. The rank of the dimensions
 * selects the slot type at creation and the local range when the arguments are set, while the
 * program is the same for both.
 */
#include "DnnRuntime/kernels/compute/PreluKernel.h"

#include "DnnRuntime/tensors/GpuWeights.h"

namespace DnnRuntime {
namespace {

const SlotList s_WeightSlots = createSlots<Activations1DSlot>();

} // namespace

std::shared_ptr<PreluKernel> PreluKernel::Create(const ContextPtr& context, const Dims& dims, const GpuWeights& slopes,
                                                 bool createWeights)
{
    std::shared_ptr<PreluKernel> kernel;
    if (dims.size() < 2)
        kernel = std::make_shared<Prelu1DKernel>(context, dims);
    else
        kernel = std::make_shared<Prelu2DKernel>(context, dims);

    // The slopes are loaded as a flat row, whatever their own rank. Without this step, weight slot
    // 0 must be filled before the arguments are set.
    if (createWeights)
        kernel->LoadWeightImage(0, slopes, {slopes.size()});
    return kernel;
}

PreluKernel::PreluKernel(const ContextPtr& context, const Dims& dims, const SlotList& inOutSlots)
    : WeightKernel(context, "prelu", inOutSlots, inOutSlots, s_WeightSlots)
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void PreluKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = m_OutputDim.size() < 2 ? LinearLocalRange() : DefaultLocalRange();
    SetArguments(kernel, Input(0), Weight(0), Output(0), FoldOf(OutputImage(0)), GetOutputScalingFactor());
}

} // namespace DnnRuntime
