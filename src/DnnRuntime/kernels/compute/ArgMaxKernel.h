// The position of the largest or the smallest value along one axis; of equal values, the first.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerParms.h"

namespace DnnRuntime {

std::string get_kernel_variant(const DlSystem::ArgReductionOpType& op, const ContextPtr& context, const Dims& dims,
                               size_t axis, cl_channel_type scalarType);

// The output is an image of the input's dimensions without the axis. Along the channels, neither may be folded.
//
// The batch axis takes a chain with one kernel for each element. Inputs 1 and 2 are the best values and positions so
// far, which are outputs 1 and 0 of the kernel before; the `first` kernel creates its own.
class ArgMaxKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, size_t batchIndex, const Dims& inputDims, const Dims& outputDims,
                            const DlSystem::ArgReductionOpType& op, const DlSystem::ArgMaxParms& parms, bool first,
                            cl_channel_type scalarType, cl_channel_type positionType);

    ArgMaxKernel(const ContextPtr& context, size_t batchIndex, const std::string& name, const Dims& inputDims,
                 const Dims& outputDims, const DlSystem::ArgMaxParms& parms, cl_channel_type scalarType,
                 cl_channel_type positionType);

    Dims GetInputDim(size_t) const override { return DlSystem::NativeDims(m_InputDim, 3); }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_BatchIndex;
    size_t m_AxisFromEnd;
    size_t m_AxisSize;
};

// The same along the last axis of a packed buffer, for shapes that no unfolded image holds.
class ArgMaxBufferKernel final : public GPUNeuralNetworkKernel {
public:
    ArgMaxBufferKernel(const ContextPtr& context, const Dims& dims, DlSystem::ArgReductionOpType op,
                       cl_channel_type scalarType);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
