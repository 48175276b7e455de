/*
 * Subtracts a mean image from an input of the same padded shape; Create picks the program by
 * channel count and loads the mean on request.
 */
#include "DnnRuntime/kernels/compute/SubtractMeanKernel.h"

#include "DnnRuntime/tensors/GpuWeights.h"

namespace DnnRuntime {
namespace {

const SlotList s_Slots = createSlots<ActivationsNDSlot>();

} // namespace

std::shared_ptr<SubtractMeanKernel> SubtractMeanKernel::Create(const ContextPtr& context, const Dims& dims,
                                                               const DlSystem::SpanPtr& mean, bool createWeights)
{
    if (dims.size() != 3)
        Raise(ErrorCode::GpuTensorDimsInvalid, "Mean subtraction needs height, width and channels, not ",
              DlSystem::DimString(dims));

    // Up to kChannelsPerPixel channels fit in one pixel per position, a case that has its own
    // program.
    const char* name = dims.back() <= kChannelsPerPixel ? "subtract_mean_rgba" : "subtract_mean";
    auto kernel = std::make_shared<SubtractMeanKernel>(context, name, dims);
    // The mean is used here alone, so it plays no part when createWeights is false; Weight(0) must
    // then be attached before the arguments are set.
    if (createWeights)
        kernel->LoadWeightImage(0, *GpuWeights::Create(mean), dims);
    return kernel;
}

SubtractMeanKernel::SubtractMeanKernel(const ContextPtr& context, const std::string& name, const Dims& dims)
    : WeightKernel(context, name, s_Slots, s_Slots, s_Slots)
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(dims);
}

void SubtractMeanKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Weight(0), Output(0));
}

} // namespace DnnRuntime
