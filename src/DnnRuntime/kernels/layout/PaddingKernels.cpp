/*
 * Sets up two ways of padding: a constant border around a float buffer and a mirrored border
 * around an image. Constant padding treats each tensor as three axes, with absent ones given
 * extent 1 and no pad. Both constructors fix the dimensions and the global range, and the argument
 * setup later passes the pads to the program.
 */
#include "DnnRuntime/kernels/layout/PaddingKernels.h"

namespace DnnRuntime {

using DlSystem::IndexBackward;

KernelPtr CreateConstantPadKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                                  const Dims& leadingPads, float value)
{
    if (leadingPads.empty() || leadingPads.size() > 3)
        Raise(ErrorCode::GpuKernelParamInvalid, "Constant padding kernel does not support input of rank ",
              leadingPads.size());
    // Pads are matched from the last dimension: {4, 5} becomes 0, 4 and 5 for axes 2, 1 and 0.
    return std::make_shared<ConstantPadBufferKernel>(context, inputDims, outputDims, IndexBackward(leadingPads, 2, 0),
                                                     IndexBackward(leadingPads, 1, 0), leadingPads.back(), value);
}

ConstantPadBufferKernel::ConstantPadBufferKernel(const ContextPtr& context, const Dims& inputDims,
                                                 const Dims& outputDims, size_t padAxis2, size_t padAxis1,
                                                 size_t padAxis0, float value)
    : GPUNeuralNetworkKernel(context, "constant_pad_buffer", createSlots<BufferSlot<float>>(),
                             createSlots<BufferSlot<float>>()),
      m_Value(value)
{
    const auto axis = [&](size_t index, size_t pad) {
        return Axis(Short(pad), Short(IndexBackward(inputDims, index, 1)));
    };
    m_Axes = {axis(2, padAxis2), axis(1, padAxis1), axis(0, padAxis0)};
    m_InputDim = inputDims;
    m_OutputDim = outputDims;
    // One work item for each output float, with the last dimension first: {2, 3, 4} gives a range
    // of (4, 3, 2).
    m_GlobalKernelDim = {IndexBackward(outputDims, 0, 1), IndexBackward(outputDims, 1, 1),
                         IndexBackward(outputDims, 2, 1)};
}

void ConstantPadBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Output(0), m_Value, m_Axes);
}

ReflectPaddingKernel::ReflectPaddingKernel(const ContextPtr& context, const Dims& dims, int paddingX, int paddingY)
    : GPUNeuralNetworkKernel(context, "reflect_padding", createSlots<ActivationsNDSlot>(),
                             createSlots<ActivationsNDSlot>()),
      m_PaddingX(Short(paddingX)), m_PaddingY(Short(paddingY))
{
    m_InputDim = PaddedImageDims(dims);
    // Each padding counts twice, once per side: {10, 20, 8} with paddingX 2 and paddingY 1 grows
    // to {12, 24, 8}.
    m_OutputDim = {dims[0] + 2 * Narrow<size_t>(paddingY), dims[1] + 2 * Narrow<size_t>(paddingX), m_InputDim[2]};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void ReflectPaddingKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    // Since the edge is not repeated, a column x past the far edge mirrors to 2 * width - 2 - x.
    // For a width of 20, column 20 takes column 18. The same holds for rows with the height.
    SetArguments(kernel, UnfoldedInput(0), UnfoldedOutput(0), m_PaddingX, m_PaddingY, Short(2 * m_InputDim[1] - 2),
                 Short(2 * m_InputDim[0] - 2), Short(m_InputDim[2] / 4));
}

} // namespace DnnRuntime
