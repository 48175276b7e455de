/*
 * Sets up a copy between two images that differ in shape but not in the order of their elements.
 * The constructor keeps the true channel counts beside the rounded dimensions, and the argument
 * setup uses them to refuse shapes whose pixels would not line up.
 */
#include "DnnRuntime/kernels/layout/ReshapeKernel.h"

namespace DnnRuntime {

using DlSystem::IndexBackward;

ReshapeKernel::ReshapeKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims)
    : GPUNeuralNetworkKernel(context, "reshape", ActivationsSlotFor(inputDims), ActivationsSlotFor(outputDims)),
      m_InputChannels(IndexBackward(inputDims, 0, 1)), m_OutputChannels(IndexBackward(outputDims, 0, 1))
{
    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(outputDims);
}

void ReshapeKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    const GPUImageTensor& input = InputImage(0);
    const GPUImageTensor& output = OutputImage(0);
    // The rounded dimensions could not tell 5 channels from 8. Going from 6 to 6 or from 8 to 4
    // passes, but 5 to 8 raises, because padding would land among the elements.
    const bool padded = m_InputChannels % kChannelsPerPixel != 0 || m_OutputChannels % kChannelsPerPixel != 0;
    if (padded && m_InputChannels != m_OutputChannels)
        Raise(ErrorCode::GpuKernelParamInvalid, "Cannot reshape images from ", m_InputChannels, " to ",
              m_OutputChannels, " channels");

    m_LocalKernelDim = DefaultLocalRange();
    // An input row is measured in pixels: width 3 with 8 channels makes 3 * 2 = 6.
    SetArguments(kernel, input, output, Int(IndexBackward(m_InputDim, 1, 1) * input.getNumPackedChannels()),
                 Int(IndexBackward(m_OutputDim, 1, 1)), FoldOf(input), Int(input.getNumPackedChannels()),
                 FoldOf(output));
}

} // namespace DnnRuntime
