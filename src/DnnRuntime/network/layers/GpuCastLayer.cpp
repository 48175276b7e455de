/*
 * Converts the input to another scalar type with one kernel per batch element, or passes its
 * tensors on when the type already matches.
 */
#include "DnnRuntime/kernels/compute/CastKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuCastLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Cast& record)
{
    using DlSystem::Precision;
    // Two precisions are mapped by channelType; any other value falls back to CL_FLOAT.
    const bool named = record.precision == Precision::Int32 || record.precision == Precision::Float16;
    const cl_channel_type target = named ? channelType(record.precision) : CL_FLOAT;

    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    // With equal types the output shares the input's tensors, so no kernel or new tensor is
    // needed.
    if (input.ScalarType() == target) {
        AliasOutput(catalog, 0, input.TensorIds());
        return;
    }
    AppendPerElement(catalog, {input}, {CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, target)}, [&](size_t) {
        return CastKernel::Create(network.GetContext(), input.PaddedDim(), input.ScalarType(), target);
    });
}

} // namespace DnnRuntime
