/*
 * Resizes each batch element from its input image to its output image, with a kernel that the
 * factory makes from the scaling record and the two sizes.
 */
#include "DnnRuntime/kernels/layout/ResizeKernelFactory.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuResizeLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Scaling& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);
    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, input.ScalarType());
    const ResizeKernelFactory factory(network.GetContext());
    // The sizes are those of a single element, so the batch itself is not scaled.
    AppendPerElement(catalog, {input}, {output},
                     [&](size_t) { return factory.Create(record, input.NaturalDim(), output.NaturalDim()); });
}

} // namespace DnnRuntime
