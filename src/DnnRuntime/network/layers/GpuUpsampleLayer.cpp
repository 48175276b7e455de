/*
 * Sets up upsampling as one kernel per batch element, with an input list that depends on the
 * record's mode.
 */
#include "DnnRuntime/kernels/layout/UpsampleKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuUpsampleLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Upsample& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord values = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);
    Records inputs = {values};
    // In sparse mode the values are the sole input. Otherwise input 1 must exist too, and it
    // follows the values in the list.
    if (!record.GetSparseMode())
        inputs.push_back(RequireInput(catalog, 1, DataArrangement::NHWC_IMAGE));

    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, values.ScalarType());
    const UpsampleKernelFactory factory(network.GetContext());
    // The kernel depends on the shapes alone, so the element index is ignored.
    AppendPerElement(catalog, inputs, {output},
                     [&](size_t) { return factory.Create(record, values.PaddedDim(), output.NaturalDim()); });
}

} // namespace DnnRuntime
