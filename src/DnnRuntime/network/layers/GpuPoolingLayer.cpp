/*
 * Pools each batch element with a kernel that reads its image and writes an unfolded output. The
 * pooling type that also reports positions gets a second output.
 */
#include "DnnRuntime/kernels/compute/PoolingKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuPoolingLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Pooling& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);
    const GpuBufferRecord pooled = CreateUnfoldedOutput(catalog, 0, input.ScalarType());

    // The pooled record comes first and the positions second. The positions take output 0's shape,
    // because there is one for each pooled value.
    Records outputs{pooled};
    if (record.parms.type == DlSystem::PoolingType::MaxWithPositions)
        outputs.push_back(
            catalog.CreateBuffer(OutputName(1), OutputDims(0), DataArrangement::NHWC_IMAGE, CL_UNSIGNED_INT8));

    AppendPerElement(catalog, {input}, outputs, [&](size_t) {
        return PoolingKernel::Create(network.GetContext(), input.NaturalDim(), pooled.NaturalDim(), record.parms);
    });
}

} // namespace DnnRuntime
