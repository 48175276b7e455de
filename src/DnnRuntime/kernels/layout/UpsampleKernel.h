// The reverse of max pooling: each value goes back to one position of its window, and all other positions become zero.
// That position is the one that the pooling recorded, or in the perforated kernels the same for every window.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/ShapeLayers.h"

namespace DnnRuntime {

// Inputs: the values and, unless perforated, their positions. Windows are square, with the horizontal size and stride.
class UpsampleKernelBase : public GPUNeuralNetworkKernel {
protected:
    UpsampleKernelBase(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                       const DlSystem::PoolingParms& parms, bool overlapping, bool perforated, uint32_t position);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    DlSystem::PoolingParms m_Parms;
    bool m_Perforated;
    uint32_t m_Position;
};

template <bool Overlapping, bool Perforated>
class UpsampleKernel final : public UpsampleKernelBase {
public:
    static std::shared_ptr<UpsampleKernelBase> Create(const ContextPtr& context, const Dims& inputDims,
                                                      const Dims& outputDims, const DlSystem::PoolingParms& parms,
                                                      uint32_t position)
    {
        return std::make_shared<UpsampleKernel>(context, inputDims, outputDims, parms, position);
    }

    UpsampleKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                   const DlSystem::PoolingParms& parms, uint32_t position = 0)
        : UpsampleKernelBase(context, inputDims, outputDims, parms, Overlapping, Perforated, position)
    {}
};

using UpsampleNonOverlappingKernel = UpsampleKernel<false, false>;
using UpsampleOverlappingKernel = UpsampleKernel<true, false>;
using UpsamplePerforatedNonOverlappingKernel = UpsampleKernel<false, true>;
using UpsamplePerforatedOverlappingKernel = UpsampleKernel<true, true>;

class UpsampleKernelFactory {
public:
    explicit UpsampleKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    KernelPtr Create(const DlSystem::LayerDescriptor::Upsample& record, const Dims& inputDims,
                     const Dims& outputDims) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
