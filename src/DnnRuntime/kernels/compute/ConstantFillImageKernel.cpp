/*
 * Sets up a kernel with no input slots: the constructor keeps the value and the padded shape, and
 * argument setup binds the output image and then the value.
 */
#include "DnnRuntime/kernels/compute/ConstantFillImageKernel.h"

namespace DnnRuntime {

ConstantFillImageKernel::ConstantFillImageKernel(const ContextPtr& context, const Dims& dims, float value,
                                                 SlotList outputSlots)
    : GPUNeuralNetworkKernel(context, "constant_fill_image", {}, std::move(outputSlots)), m_Value(value)
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
}

void ConstantFillImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    CoverPixels(Output(0));
    SetArguments(kernel, Output(0), m_Value);
}

} // namespace DnnRuntime
