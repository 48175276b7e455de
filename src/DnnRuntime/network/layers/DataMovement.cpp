/*
 * Appends the copying kernels, and works out the batch elements, that layers moving data share.
 * The helpers that append take the layer that gets the kernels and the catalogue that makes the
 * tensors, and they link steps by tensor id: the id one step writes is the next one's input.
 * CL_FLOAT buffers are the common form in between, so other formats are converted on the way in
 * and out.
 */
#include "DnnRuntime/network/layers/DataMovement.h"

#include "DnnRuntime/kernels/layout/ImageToBufferKernel.h"
#include "DnnRuntime/kernels/layout/StridedSliceKernel.h"
#include "DnnRuntime/kernels/layout/ZeroPadImageKernel.h"

#include <optional>

namespace DnnRuntime {

void RequireFit(const GpuLayer& layer, bool fits, const char* what)
{
    if (!fits)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", layer.GetName(), ": its ", what,
              " do not fit its input and output");
}

std::vector<int> SelectElements(const GpuBufferRecord& record, const BatchSelection& selection)
{
    using Element = std::optional<size_t>;
    // Starts from one element, number 0, so an empty selection names the single element of a
    // record without batch axes.
    std::vector<Element> elements = {0};
    for (size_t axis = 0; axis < selection.size(); ++axis) {
        const size_t extent = record.FullDim().at(axis);
        std::vector<Element> inner;
        // Builds the row-major number axis by axis. With batch axes of 2 and 3 and the selection
        // {1}, {0, 2}, the first gives 0 * 2 + 1 = 1, and the second 1 * 3 + 0 = 3 and 1 * 3 + 2 =
        // 5. An element once outside stays empty on later axes, so it cannot turn into a valid
        // number.
        for (const Element& outer : elements)
            for (const size_t position : selection[axis])
                inner.push_back(outer && position < extent ? Element(*outer * extent + position) : std::nullopt);
        elements = std::move(inner);
    }

    std::vector<int> ids;
    for (const Element& element : elements)
        ids.push_back(element ? record.TensorId(*element) : GpuBufferCatalog::INVALID_ID);
    return ids;
}

std::vector<size_t> Positions(size_t count, int64_t begin, int64_t stride)
{
    std::vector<size_t> positions(count);
    // Unsigned arithmetic wraps, so a negative stride works: 3 positions from 4 with a stride of
    // -2 are 4, 2 and 0.
    for (size_t i = 0; i < count; ++i)
        positions[i] = static_cast<size_t>(begin) + i * static_cast<size_t>(stride);
    return positions;
}

int AppendImageToFloats(GpuLayer& layer, GpuBufferCatalog& catalog, int imageId)
{
    const TensorLayout& image = catalog.GetTensorRecord(imageId).Layout();
    const int bufferId = catalog.CreateTensor(image.naturalDims, DataArrangement::BUFFER, CL_FLOAT);
    layer.AppendKernel(catalog,
                       CreateImageToBufferKernel(catalog.Context(), image.paddedDims, image.naturalDims, 0,
                                                 image.scalarType, CL_FLOAT),
                       imageId, bufferId);
    return bufferId;
}

void AppendFloatsToImages(GpuLayer& layer, GpuBufferCatalog& catalog, int bufferId, const GpuBufferRecord& images)
{
    // One buffer holds the whole batch; `element` tells each kernel which part of it to read.
    for (size_t element = 0; element < images.BatchSize(); ++element)
        layer.AppendKernel(catalog,
                           CreateZeroPadImageKernel(catalog.Context(), element, CL_FLOAT, images.ScalarType(),
                                                    images.FullDim(), images.PaddedDim()),
                           bufferId, images.TensorId(element));
}

// Each axis in turn is repeated by a slice with a stride of 0.
GpuBufferRecord TileAsBuffer(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input,
                             const std::vector<int32_t>& multiples)
{
    Dims dims = input.FullDim();
    int floats = RequireBuffer(input, catalog, CL_FLOAT, layer.GetKernels()).TensorId(0);
    for (size_t axis = 0; axis < dims.size(); ++axis) {
        const auto copies = static_cast<size_t>(multiples[axis]);
        if (copies == 1)
            continue;
        // Taken before dims[axis] grows. For {2, 3, 4} tiled twice along axis 1, outer is 2 and
        // inner 12: the slice reads {2, 1, 12}, writes {2, 2, 12}, and the result counts as {2, 6,
        // 4}.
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

} // namespace DnnRuntime
