/*
 * Applies an activation and an output scaling factor to an image, through a kernel whose slot type
 * Create picks by rank. The constructor stores the dimensions and the activation, and
 * SetupKernelArguments turns that state into arguments.
 */
#include "DnnRuntime/kernels/compute/ActivationKernel.h"

namespace DnnRuntime {

std::shared_ptr<ActivationImageKernel> ActivationImageKernel::Create(const ContextPtr& context, const Dims& dims,
                                                                     const DlSystem::ActivationFunction& activation)
{
    if (dims.size() < 2)
        return std::make_shared<ActivationImage1DKernel>(context, dims, activation);
    return std::make_shared<ActivationImage2DKernel>(context, dims, activation);
}

ActivationImageKernel::ActivationImageKernel(const ContextPtr& context, const Dims& dims,
                                             const DlSystem::ActivationFunction& activation, const SlotList& inOutSlots)
    : GPUNeuralNetworkKernel(context, "activate_image", inOutSlots, inOutSlots)
{
    // Input and output share one shape, with the last dimension rounded up: 5 channels become 8.
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
    SetActivationFunction(activation);
}

void ActivationImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    CoverPixels(Output(0));
    SetArguments(kernel, Input(0), Output(0), GetOutputScalingFactor(), Activation<cl_int>());
}

} // namespace DnnRuntime
