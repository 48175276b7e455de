/*
 * Subtracts the mean data from each batch element. The kernels share their weights, and the flag
 * passed to the callback says whether the kernel being made is to create them.
 */
#include "DnnRuntime/kernels/compute/SubtractMeanKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuSubtractMeanLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::SubtractMean& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);
    const GpuBufferRecord output = CreateUnfoldedOutput(catalog, 0, input.ScalarType());
    AppendPerElementSharingWeights(catalog, {input}, {output}, [&](bool createWeights) {
        return SubtractMeanKernel::Create(network.GetContext(), output.NaturalDim(), record.mean_data, createWeights);
    });
}

} // namespace DnnRuntime
