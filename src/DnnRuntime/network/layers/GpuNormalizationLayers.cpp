// L2, local-response and cross-map normalisation: one kernel for each batch element.
#include "DnnRuntime/kernels/compute/NormalizationKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

constexpr DataArrangement kAnyImage = DataArrangement::NHWC_IMAGE_MULTIROW;

// The extra parameters follow the context and dims into the kernel's constructor, so callers must
// list them in its order.
template <typename Kernel, typename... Parameters>
void Normalize(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input, cl_channel_type outputType,
               Parameters... parameters)
{
    const GpuBufferRecord output = layer.CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, outputType);
    // Each element gets a kernel of its own, built from the same natural dims, which leave out the
    // batch.
    layer.AppendPerElement(catalog, {input}, {output}, [&](size_t) {
        return std::make_shared<Kernel>(catalog.Context(), input.NaturalDim(), parameters...);
    });
}

} // namespace

void GpuL2NormLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::L2Norm& /*record*/)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    // The zeros keep unused channels of the last pixel from adding to the sum across channels.
    const GpuBufferRecord input = WithZeroPadding(catalog, RequireInput(catalog, 0, kAnyImage));
    Normalize<L2NormKernel>(*this, catalog, input, network.GetContext()->ActivationsStorageType());
}

void GpuLrnLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::LRN& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    // Unlike the other two layers, this one takes the input without asking for zero padding.
    const GpuBufferRecord input = RequireInput(catalog, 0, kAnyImage);
    Normalize<LRNKernel>(*this, catalog, input, network.GetContext()->ActivationsStorageType(), record.size, record.k,
                         record.alpha, record.beta);
}

void GpuCmrnLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::CMRN& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = WithZeroPadding(catalog, RequireInput(catalog, 0, kAnyImage));
    // The output keeps the scalar type of the input, where the other two layers use the context's
    // storage type for activations.
    Normalize<CMRNKernel>(*this, catalog, input, input.ScalarType(), record.size, record.k, record.alpha, record.beta);
}

} // namespace DnnRuntime
