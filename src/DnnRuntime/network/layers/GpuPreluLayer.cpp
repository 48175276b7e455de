/*
 * Applies a PReLU with one slope for each channel. It offers two ways: the kernel that produces
 * the input takes over the slopes, or PReLU kernels of its own are appended.
 */
#include "DnnRuntime/kernels/compute/PreluKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuPreluLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Prelu& record)
{
    const GpuBufferRecord input = RequireInput(network.GetBufferCatalog(), 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    const std::shared_ptr<GpuWeights> slopes = GpuWeights::Create(record.biases);
    // The channels are the last axis, so an input of {1, 8, 8, 32} needs 32 slopes.
    if (slopes->size() != input.FullDim().back())
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), " needs a slope for each of its channels");

    SquashOrAppendPerChannel(
        network, input, [&](GPUNeuralNetworkKernel& producer) { producer.SetPreluParameter(*slopes); },
        [&](bool createWeights) {
            return PreluKernel::Create(network.GetContext(), input.PaddedDim(), *slopes, createWeights);
        });
}

} // namespace DnnRuntime
