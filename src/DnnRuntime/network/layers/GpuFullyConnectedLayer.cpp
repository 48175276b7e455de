#include "DnnRuntime/kernels/convolution/FullyConnectedKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

// One vector for each batch element, and its layout as the kernels take it.
struct FlatInput {
    GpuBufferRecord vectors;
    Dims dims;
};

FlatInput Flatten(GpuLayer& layer, GpuBufferCatalog& catalog, GpuBufferRecord input, size_t axis)
{
    const Dims fullDims = input.FullDim();
    const bool batched = fullDims.size() > 1 && (axis != 0 || fullDims.size() % 2 == 0);

    // An output without a batch takes the whole input as one vector.
    const bool joinsBatch = batched && fullDims[0] != 1 && layer.OutputDims(0).size() == 1;
    const size_t batchDims = batched && !joinsBatch ? 1 : 0;
    Dims dims = DlSystem::NativeDims(fullDims, fullDims.size() - batchDims);

    // A buffer is the way out for a vector that spans several tensors. It also drops the padding of each position,
    // which can make a vector four times as long as a filter has room for.
    const GPUContext& context = *catalog.Context();
    const size_t longest = std::min(kChannelsPerPixel * context.GetImage2dMaxWidth(), context.GetImage2dMaxHeight());
    const bool overpadded =
        dims.size() > 1 && dims.back() % kChannelsPerPixel != 0 && DlSystem::DimSize(RoundUp4Back(dims)) > longest;
    if (joinsBatch || dims.size() > input.NumNativeDims() || overpadded)
        input = convert_arrangement(input, catalog, DataArrangement::BUFFER, layer.GetKernels());

    if (input.Arrangement() == DataArrangement::BUFFER)
        dims = {DlSystem::DimSize(dims)};
    else
        input = layer.WithZeroPadding(catalog, input);
    return {flatten_buffer(input, catalog, layer.GetKernels(), batchDims), dims};
}

} // namespace

void GpuFullyConnectedLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::FullyConnected& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const FullyConnectedKernelFactory factory(network.GetContext());

    // Each input's kernels add to the results of those before.
    Records partial;
    for (size_t index = 0; index < record.GetInputs().size(); ++index) {
        const FlatInput input = Flatten(*this, catalog, StoredInput(catalog, index), record.Axis());
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "FC inputNatualDim %s, input.PaddedDim() %s",
                  DlSystem::DimString(input.dims).c_str(), DlSystem::DimString(input.vectors.PaddedDim()).c_str());

        const TensorLayout layout(OutputDims(0), DataArrangement::FEATURE,
                                  (partial.empty() ? input.vectors : partial[0]).ScalarType());
        std::vector<int> ids(DlSystem::BatchSize(OutputDims(0), 1));
        std::generate(ids.begin(), ids.end(), [&] { return catalog.CreateTensor(layout); });
        const Records result{{OutputDims(0), layout, ids}};

        partial.insert(partial.begin(), input.vectors);
        AppendPerElementSharingWeights(catalog, partial, result, [&](bool createWeights) {
            return factory.Create(record, input.vectors.PaddedDim(), input.dims, layout.naturalDims, index,
                                  createWeights);
        });
        partial = result;
    }
    AliasOutput(catalog, 0, partial.empty() ? std::vector<int>() : partial[0].TensorIds());
}

} // namespace DnnRuntime
