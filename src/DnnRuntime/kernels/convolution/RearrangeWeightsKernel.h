// Fills a convolution's weight tensor: on the GPU while the rest of the network is set up, or on the CPU if there are
// few weights. Either way the tensor is ready once the context has completed its initialisation tasks.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "DnnRuntime/kernels/convolution/ConvertWeights.h"

namespace DnnRuntime {

enum class WeightLayout {
    Standard,
    Depthwise,
    Hcw,
    LoadConstant, // as Hcw, in a half buffer
};

std::shared_ptr<ConvertWeightsBase> MakeWeightConverter(WeightLayout layout, size_t inputChannels, size_t groupIndex,
                                                        const DlSystem::ConvParms& parms);

class RearrangeWeightsKernel final : public GPUNeuralNetworkKernel {
public:
    static void CreateAndExecute(const ContextPtr& context, const DlSystem::ConvParms& parms, size_t totalInputChannels,
                                 size_t groupIndex, WeightLayout layout, const std::shared_ptr<GpuWeights>& weights,
                                 const std::shared_ptr<IGPUTensor>& target);

    // Reads a float buffer of all the layer's weights, and writes those of one group to a tensor like `target`.
    RearrangeWeightsKernel(const ContextPtr& context, const DlSystem::ConvParms& parms, size_t inputChannelsPerGroup,
                           size_t groupIndex, WeightLayout layout, const ConvertWeightsBase& converter,
                           const IGPUTensor& target);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    WeightLayout m_Layout;
    size_t m_FirstOutput;
};

} // namespace DnnRuntime
