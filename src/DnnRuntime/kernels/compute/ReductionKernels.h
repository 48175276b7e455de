// The mean, product, sum, minimum or maximum over axes of one batch element. Neither image may be folded.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerCodes.h"

#include <optional>

namespace DnnRuntime {

// Over the whole width, the whole height, or both.
class ReductionSpatialKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims, bool reduceWidth,
                            bool reduceHeight, DlSystem::ReductionOpType op, bool keepDims)
    {
        return std::make_shared<ReductionSpatialKernel>(context, inputDims, outputDims, reduceWidth, reduceHeight, op,
                                                        keepDims);
    }

    ReductionSpatialKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims, bool reduceWidth,
                           bool reduceHeight, DlSystem::ReductionOpType op, bool keepDims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    // The positions that go into one result, along each axis, and whether the output has that axis.
    cl_short m_Width;
    cl_short m_Height;
    bool m_KeepWidth;
    bool m_KeepHeight;
};

// Over the real channels. It works on the buffers behind the images, so both must hold the type that it was made for.
class ReductionDepthwiseKernel final : public GPUNeuralNetworkKernel {
public:
    // The type is the network's storage type unless it is given.
    static KernelPtr Create(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                            DlSystem::ReductionOpType op, bool keepDims, std::optional<cl_channel_type> type = {})
    {
        return std::make_shared<ReductionDepthwiseKernel>(context, inputDims, outputDims, op, keepDims,
                                                          type.value_or(context->ActivationsStorageType()));
    }

    ReductionDepthwiseKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                             DlSystem::ReductionOpType op, bool keepDims, cl_channel_type type);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_Depth;
    bool m_KeepDepth;
};

} // namespace DnnRuntime
