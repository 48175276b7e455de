/*
 * Sets up the conversion of an HWC image to HCW order, optionally with a wider output.
 */
#include "DnnRuntime/kernels/layout/HwcToHcwConversionKernel.h"

namespace DnnRuntime {

HwcToHcwConversionKernel::HwcToHcwConversionKernel(const ContextPtr& context, const Dims& dims, int padding)
    : GPUNeuralNetworkKernel(context, "hwc_to_hcw_conv_kernel", createSlots<ActivationsNDSlot>(),
                             createSlots<ActivationsNDSlot>())
{
    m_InputDim = m_OutputDim = PaddedImageDims(dims);
    // Added after both shapes are set, so only the output widens. The range is taken from the
    // output and covers the extra columns too.
    m_OutputDim[1] += UInt(padding);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void HwcToHcwConversionKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, UnfoldedInput(0), Short(m_InputDim[2] / 4), Short(m_OutputDim[1]), UnfoldedOutput(0));
}

} // namespace DnnRuntime
