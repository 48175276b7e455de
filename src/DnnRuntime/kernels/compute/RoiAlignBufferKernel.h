// Resamples one region of a feature map to a fixed size, into its place in the buffer of all regions.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerParms.h"

namespace DnnRuntime {

// Inputs: the whole map as a float buffer (N, H, W, C), the boxes as an image (R, 4), and an image (R) that names each
// box's batch element. Output: a float buffer (R, pooled height, pooled width, C).
class RoiAlignBufferKernel final : public GPUNeuralNetworkKernel {
public:
    static KernelPtr Create(const ContextPtr& context, const Dims& mapDims, size_t regions, cl_channel_type indexType,
                            const DlSystem::RoiAlignParms& parms, size_t region);

    RoiAlignBufferKernel(const ContextPtr& context, const Dims& mapDims, size_t regions, cl_channel_type indexType,
                         const DlSystem::RoiAlignParms& parms, size_t region);

    Dims GetInputDim(size_t slot) const override;

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    DlSystem::RoiAlignParms m_Parms;
    size_t m_Region;
};

} // namespace DnnRuntime
