/*
 * Sets up L2 normalisation and the two response normalisations, which share a shape check and
 * channel rounding. The response kernels differ only in program name, window and alpha, so one
 * argument setup serves both and its order must suit both programs.
 */
#include "DnnRuntime/kernels/compute/NormalizationKernels.h"

namespace DnnRuntime {

NormalizationKernel::NormalizationKernel(const ContextPtr& context, const std::string& name, const Dims& dims)
    : GPUNeuralNetworkKernel(context, name, createSlots<ActivationsNDSlot>(), createSlots<ActivationsNDSlot>())
{
    if (dims.size() != 3)
        Raise(ErrorCode::GpuTensorDimsInvalid, "Kernel ", name, " needs height, width and channels, not ",
              DlSystem::DimString(dims));
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
}

void L2NormKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // One work item for each position, width first, since a position's length is taken over all
    // its channels.
    m_GlobalKernelDim = {m_InputDim[1], m_InputDim[0], 1};
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, Input(0), PackedDepth(), Output(0));
}

ResponseNormKernel::ResponseNormKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                                       Window window, float k, float alpha, float beta)
    : NormalizationKernel(context, name, dims), m_Window(std::move(window)), m_K(k), m_Alpha(alpha), m_Beta(beta)
{
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(dims);
}

void ResponseNormKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, m_Window, m_K, m_Alpha, m_Beta, PackedDepth(), Input(0), Output(0), Activation());
}

// How far the window reaches to either side: in channels, and in channel groups beyond the adjacent one.
ResponseNormKernel::Window CMRNKernel::Reach(size_t size)
{
    if (size % 2 == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "The window size must be odd, not ", size);
    const cl_short channels = Short(size / 2);
    // The adjacent group covers the first four channels of reach and is not counted. A window of 5
    // reaches 2 channels and gives 0 further groups; a window of 11 reaches 5 and gives 1.
    return {channels, Short((channels + 3) / 4 - 1)};
}

} // namespace DnnRuntime
