// Maximum, average and L2 pooling over the height and width of one unfolded image.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/WindowParms.h"

namespace DnnRuntime {

// Only MaxWithPositions has output 1, which PoolPositions.clh describes.
class PoolingKernel final : public GPUNeuralNetworkKernel {
public:
    // The dimensions are (H, W, C).
    static std::shared_ptr<PoolingKernel> Create(const ContextPtr& context, const Dims& inputDims,
                                                 const Dims& outputDims, const DlSystem::PoolingParms& parms);

    PoolingKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims, const Dims& outputDims,
                  const DlSystem::PoolingParms& parms);

    bool SupportsActivationFunctions() const override { return m_Parms.type != DlSystem::PoolingType::L2; }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    DlSystem::PoolingParms m_Parms;
};

} // namespace DnnRuntime
