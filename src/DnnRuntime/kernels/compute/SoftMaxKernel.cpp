/*
 * Prepares a soft-max whose images are padded to whole groups of four channels while the real
 * channel count is kept, so that the program can tell padding from data.
 */
#include "DnnRuntime/kernels/compute/SoftMaxKernel.h"

namespace DnnRuntime {
namespace {

const SlotList s_InOutSlots = createSlots<ActivationsNDSlot>();

} // namespace

KernelPtr SoftMaxKernel::Create(const ContextPtr& context, const Dims& dims,
                                const DlSystem::ActivationFunction& activation)
{
    auto kernel = std::make_shared<SoftMaxKernel>(context, dims);
    kernel->SetActivationFunction(activation);
    return kernel;
}

SoftMaxKernel::SoftMaxKernel(const ContextPtr& context, const Dims& dims)
    : GPUNeuralNetworkKernel(context, "softmax_image", s_InOutSlots, s_InOutSlots),
      m_Channels(DlSystem::IndexBackward(dims, 0, 1))
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(dims);
}

void SoftMaxKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = m_InputDim.size() < 2 ? LinearLocalRange() : DefaultLocalRange();
    const GPUImageTensor& input = InputImage(0);
    const int rows = Int(input.getPackedChannelsHeight());
    // The index of the last group also gives its number of real channels: 10 channels fill 3
    // groups, so lastGroup is 2 and 10 - 4 * 2 = 2 channels remain for it.
    const int lastGroup = Int(input.getNumPackedChannels()) - 1;
    SetArguments(kernel, input, Output(0), Short(input.getPackedChannelsWidth()), Short(rows), Short(rows - 1),
                 Short(Int(input.getPackedChannelsWidthLastRow()) - 1), Short(Int(m_Channels) - 4 * lastGroup),
                 lastGroup, GetOutputScalingFactor(), Activation<cl_int>());
}

} // namespace DnnRuntime
