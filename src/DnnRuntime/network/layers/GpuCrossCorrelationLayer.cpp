/*
 * Correlates the first input with a filter that arrives as the second input instead of as stored
 * weights.
 */
#include "DnnRuntime/kernels/compute/CrossCorrelationKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuCrossCorrelationLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::CrossCorrelation&)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    // The kernel works with the padded dimensions of both inputs, so their padding is zeroed to
    // keep stray values out of the result.
    const GpuBufferRecord input = WithZeroPadding(catalog, RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE));
    const GpuBufferRecord filter = WithZeroPadding(catalog, RequireInput(catalog, 1, DataArrangement::NHWC_IMAGE));
    // The output takes the scalar type of the first input.
    const GpuBufferRecord output = CreateUnfoldedOutput(catalog, 0, input.ScalarType());
    AppendPerElement(catalog, {input, filter}, {output}, [&](size_t) {
        return std::make_shared<CrossCorrelationKernel>(network.GetContext(), input.PaddedDim(), filter.PaddedDim(),
                                                        output.NaturalDim());
    });
}

} // namespace DnnRuntime
