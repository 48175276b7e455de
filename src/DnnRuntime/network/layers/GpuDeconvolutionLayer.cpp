/*
 * Appends a deconvolution kernel for each batch element, with the weights shared among them.
 */
#include "DnnRuntime/kernels/convolution/DeconvolutionKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuDeconvolutionLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Deconvolution& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const GpuBufferRecord input = WithZeroPadding(catalog, RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE));
    // The output type comes from the context, not from the input.
    const GpuBufferRecord output =
        CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, context->ActivationsStorageType());
    // The flag tells the factory whether this kernel has to create the weights or will share
    // existing ones.
    AppendPerElementSharingWeights(catalog, {input}, {output}, [&](bool createWeights) {
        return DeconvolutionKernelFactory(context).Create(record, input.NaturalDim(), createWeights);
    });
}

} // namespace DnnRuntime
