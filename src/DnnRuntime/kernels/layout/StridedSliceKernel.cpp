/*
 * Turns the (begin, stride) pairs of a slice into per-axis geometry and passes it to an OpenCL
 * program with one work item per output element. The geometry is computed once and shared
 * read-only by kernels that differ in their output offset.
 */
#include "DnnRuntime/kernels/layout/StridedSliceKernel.h"

#include <array>

namespace DnnRuntime {

StridedSliceKernel::Config::Config(const Dims& inputDims, Dims outputDims,
                                   const std::vector<std::pair<int, int>>& pairs, int shrinkAxisMask)
    : nativeInputDims(DlSystem::NativeDims(inputDims, pairs.size())), outputDims(std::move(outputDims))
{
    // Axes are filled from the back, so an input of native rank 2 sets z and x, while y keeps
    // begin 0, stride 1 and extents of 1.
    const std::array<Axis*, 3> fromInnermost = {&z, &x, &y};
    const size_t rank = nativeInputDims.size();
    if (rank == 0 || rank > fromInnermost.size())
        Raise(ErrorCode::GpuLayerParamInvalid, "Invalid input rank to strided slice kernel ", inputDims.size());

    size_t outputAxesTaken = 0;
    for (size_t i = 0; i < rank; ++i) {
        Axis& axis = *fromInnermost[i];
        std::tie(axis.begin, axis.stride) = pairs[rank - 1 - i];
        axis.inputExtent = nativeInputDims[rank - 1 - i];
        // The mask counts axes of the full input, batch included. A shrunk axis keeps output
        // extent 1 and uses up no output dimension: if x is shrunk, z takes the last output
        // dimension and y the one before it.
        if (!IsShrunk(static_cast<uint32_t>(shrinkAxisMask), inputDims.size() - 1 - i))
            axis.outputExtent = DlSystem::IndexBackward(this->outputDims, outputAxesTaken++, 1);
    }
}

StridedSliceKernel::StridedSliceKernel(const ContextPtr& context, std::shared_ptr<const Config> config,
                                       size_t outputOffset)
    : GPUNeuralNetworkKernel(context, "strided_slice", createSlots<BufferSlot<float>>(),
                             createSlots<BufferSlot<float>>()),
      m_Config(std::move(config)), m_OutputOffset(Int(outputOffset))
{
    m_InputDim = m_Config->nativeInputDims;
    m_OutputDim = m_Config->outputDims;
    m_GlobalKernelDim = {m_Config->z.outputExtent, m_Config->x.outputExtent, m_Config->y.outputExtent};
}

void StridedSliceKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    const Config& c = *m_Config;
    SetArguments(kernel, Input(0), Output(0), m_OutputOffset, c.y.begin, c.y.stride, c.x.begin, c.x.stride,
                 Int(c.x.inputExtent), c.z.begin, c.z.stride, Int(c.z.inputExtent));
}

} // namespace DnnRuntime
