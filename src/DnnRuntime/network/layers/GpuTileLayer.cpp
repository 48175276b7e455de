/*
 * Repeats a tensor by one multiple for each axis. Images are tiled directly only if the input has
 * the context's activations type and the tile kernel can write the output's shape; other cases go
 * to TileAsBuffer. In images, the batch is repeated by reading the same tensors again, and the
 * kernels repeat only within an element.
 */
#include "DnnRuntime/kernels/layout/TileKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

#include <algorithm>

namespace DnnRuntime {

void GpuTileLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Tile& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const std::vector<int32_t>& multiples = record.parms.multiples;
    const GpuBufferRecord stored = StoredInput(catalog, 0);
    const Dims& dims = stored.FullDim();
    const bool positive =
        std::all_of(multiples.begin(), multiples.end(), [](int32_t multiple) { return multiple > 0; });
    RequireFit(*this, positive && multiples.size() == dims.size() && record.parms.CalcOutputDim(dims) == OutputDims(0),
               "multiples");

    const cl_channel_type type = context->ActivationsStorageType();
    if (stored.ScalarType() != type || !TileKernel::CanWrite(*context, OutputDims(0))) {
        AliasOutput(catalog, 0, TileAsBuffer(*this, catalog, stored, multiples).TensorIds());
        return;
    }

    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);
    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, type);
    BatchSelection batch(input.NumBatchDims());
    // Output positions wrap around at the input's extent: a batch of 2 tiled 3 times reads 0, 1,
    // 0, 1, 0, 1.
    for (size_t axis = 0; axis < batch.size(); ++axis)
        for (size_t position = 0; position < output.FullDim()[axis]; ++position)
            batch[axis].push_back(position % dims[axis]);

    // It may name a tensor several times, so that there is one source for each output element.
    const GpuBufferRecord sources(dims, input.Layout(), SelectElements(input, batch));
    // The batch multiples are already used up: {3, 1, 2, 1} with one batch axis leaves {1, 2, 1}
    // for the kernel.
    const std::vector<int> elementMultiples(multiples.begin() + Int(batch.size()), multiples.end());
    AppendPerElement(catalog, {sources}, {output}, [&](size_t) {
        return TileKernel::Create(context, input.PaddedDim(), dims.back(), elementMultiples, output.NaturalDim(),
                                  GpuTensorType::Image);
    });
}

} // namespace DnnRuntime
