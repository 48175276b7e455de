/*
 * Derives the input's dimensions and strides from the output's dimensions and the axis order, so
 * that each output position can be turned into an input offset. The constructor does all of this,
 * and the argument setup just passes on the results.
 */
#include "DnnRuntime/kernels/layout/ReorderBufferKernel.h"

namespace DnnRuntime {

ReorderBufferKernel::ReorderBufferKernel(const ContextPtr& context, const Dims& outputDims, const AxisOrder& order)
    : GPUNeuralNetworkKernel(context, "reorder_buffer", createSlots<BufferSlot<float>>(),
                             createSlots<BufferSlot<float>>())
{
    constexpr size_t kRank = 3;
    if (outputDims.size() != kRank)
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot reorder a buffer of rank ", outputDims.size());
    RequirePermutation(order, kRank);

    m_InputDim = m_OutputDim = outputDims;
    // Undoes the permutation, overwriting each entry once. Output {4, 2, 3} with order {2, 0, 1}
    // gives input {2, 3, 4} with strides {12, 4, 1}. By output axis these are {1, 12, 4}, so
    // output (i, j, k) reads i + 12j + 4k.
    for (size_t axis = 0; axis < kRank; ++axis)
        m_InputDim[order[axis]] = outputDims[axis];
    const Dims strides = {m_InputDim[1] * m_InputDim[2], m_InputDim[2], 1};
    for (const unsigned int axis : order)
        m_InputStrides.push_back(strides[axis]);
    m_GlobalKernelDim = {outputDims[2], outputDims[1], outputDims[0]};
}

void ReorderBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Int(m_InputDim[1]), Int(m_InputDim[0]), Int(m_InputDim[2]), Int(m_InputStrides[0]),
                 Int(m_InputStrides[1]), Int(m_InputStrides[2]), Output(0));
}

} // namespace DnnRuntime
