#include "DnnRuntime/kernels/layout/StridedSliceKernel.h"
#include "DnnRuntime/kernels/layout/TileKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

// For any size and type: each axis in turn is repeated by a slice with a stride of 0. The result stays a buffer, since
// it need not fit an image.
GpuBufferRecord TileAsBuffer(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input,
                             const std::vector<int32_t>& multiples)
{
    Dims dims = input.FullDim();
    int floats = RequireBuffer(input, catalog, CL_FLOAT, layer.GetKernels()).TensorId(0);
    for (size_t axis = 0; axis < dims.size(); ++axis) {
        const auto copies = static_cast<size_t>(multiples[axis]);
        if (copies == 1)
            continue;
        const size_t outer = DlSystem::BatchSize(dims, dims.size() - axis);
        const size_t inner = DlSystem::NativeSize(dims, dims.size() - axis);
        const std::vector<std::pair<int, int>> pairs = {{0, 1}, {0, 0}, {0, 1}};
        const auto config =
            std::make_shared<StridedSliceKernel::Config>(Dims{outer, 1, inner}, Dims{outer, copies, inner}, pairs, 0);

        dims[axis] *= copies;
        const int repeated = catalog.CreateTensor(dims, DataArrangement::BUFFER, CL_FLOAT);
        layer.AppendKernel(catalog, std::make_shared<StridedSliceKernel>(catalog.Context(), config, 0), floats,
                           repeated);
        floats = repeated;
    }
    const GpuBufferRecord tiled(dims, TensorLayout(dims, DataArrangement::BUFFER, CL_FLOAT), {floats});
    return RequireBuffer(tiled, catalog, input.ScalarType(), layer.GetKernels());
}

} // namespace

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
    for (size_t axis = 0; axis < batch.size(); ++axis)
        for (size_t position = 0; position < output.FullDim()[axis]; ++position)
            batch[axis].push_back(position % dims[axis]);

    const GpuBufferRecord sources(dims, input.Layout(), SelectElements(input, batch));
    const std::vector<int> elementMultiples(multiples.begin() + Int(batch.size()), multiples.end());
    AppendPerElement(catalog, {sources}, {output}, [&](size_t) {
        return TileKernel::Create(context, input.PaddedDim(), dims.back(), elementMultiples, output.NaturalDim(),
                                  GpuTensorType::Image);
    });
}

} // namespace DnnRuntime
