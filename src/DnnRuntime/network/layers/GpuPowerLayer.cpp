/*
 * Applies the power operation to each batch element, keeping the input's multirow image
 * arrangement and its scalar type.
 */
#include "DnnRuntime/kernels/compute/PowerKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuPowerLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Power& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW, input.ScalarType());
    AppendPerElement(catalog, {input}, {output}, [&](size_t) {
        // The padded input size is enough here, because the output is created with the same
        // arrangement.
        return PowerKernel::Create(network.GetContext(), input.PaddedDim(), record.parms);
    });
}

} // namespace DnnRuntime
