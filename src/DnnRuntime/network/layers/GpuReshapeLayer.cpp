/*
 * Reshapes by handing the input's buffer on as the output, so the new shape itself needs no
 * kernel.
 */
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

// In a packed buffer a new shape moves nothing.
void GpuReshapeLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Reshape&)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::BUFFER);
    // The output shares the input's memory, so the element counts must agree: {2, 3, 4} can become
    // {6, 4}, but not {5, 5}.
    if (DlSystem::DimSize(input.FullDim()) != DlSystem::DimSize(OutputDims(0)))
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": cannot reshape ",
              DlSystem::DimString(input.FullDim()), " to ", DlSystem::DimString(OutputDims(0)));
    AliasOutput(catalog, 0, input.TensorIds());
}

} // namespace DnnRuntime
