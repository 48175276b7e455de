#include "DnnRuntime/kernels/compute/PreluKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuPreluLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Prelu& record)
{
    const GpuBufferRecord input = RequireInput(network.GetBufferCatalog(), 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    const std::shared_ptr<GpuWeights> slopes = GpuWeights::Create(record.biases);
    if (slopes->size() != input.FullDim().back())
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), " needs a slope for each of its channels");

    const auto trySquash = [&](GPUNeuralNetworkKernel& producer) {
        if (!producer.SupportsPreluAndBatchNorm() || producer.UsingPreluOrBatchnorm() ||
            producer.HasActivationFunction())
            return false;
        producer.SetPreluParameter(*slopes);
        return true;
    };
    std::shared_ptr<WeightKernel> first;
    SquashOrAppend(network, input, trySquash, [&] {
        const auto kernel = PreluKernel::Create(network.GetContext(), input.PaddedDim(), *slopes, !first);
        if (first)
            kernel->ShareWeightsOf(*first);
        else
            first = kernel;
        return kernel;
    });
}

} // namespace DnnRuntime
