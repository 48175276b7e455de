// Each batch element is copied into a buffer and sorted there; its values and indices are copied back into images.
#include "DnnRuntime/kernels/compute/TopkKernel.h"
#include "DnnRuntime/kernels/layout/ImageToBufferKernel.h"
#include "DnnRuntime/kernels/layout/ZeroPadImageKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

// Appends one chain of kernels for each batch element, in the order they must run: image to
// buffer, the sorting passes, then two copies back to images. Values keep the input's scalar type,
// while indices are signed 32-bit integers throughout.
void GpuTopkLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Topk& record)
{
    const ContextPtr& context = network.GetContext();
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    const cl_channel_type type = input.ScalarType();
    const GpuBufferRecord values = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, type);
    const GpuBufferRecord indices = CreateOutput(catalog, 1, DataArrangement::NHWC_IMAGE, CL_SIGNED_INT32);

    const Dims& dims = input.NaturalDim();
    const int stages = TopkKernel::CountStages(dims.back());
    Dims scratchDims = dims;
    // The scratch row is a power of two wide: 3 stages give 8 entries, whatever the last dimension
    // itself is.
    scratchDims.back() = size_t{1} << stages;

    const auto createBuffer = [&](const Dims& bufferDims, cl_channel_type bufferType) {
        return catalog.CreateTensor(bufferDims, DataArrangement::BUFFER, bufferType);
    };
    // Both outputs go through this copy, which takes the natural and padded sizes from the output
    // record it is given.
    const auto copyToImage = [&](int buffer, const GpuBufferRecord& output, size_t element) {
        AppendKernel(catalog,
                     CreateZeroPadImageKernel(context, 0, output.ScalarType(), output.ScalarType(), output.NaturalDim(),
                                              output.PaddedDim()),
                     buffer, output.TensorId(element));
    };

    for (size_t element = 0; element < input.BatchSize(); ++element) {
        // These buffers are created anew for each element, so no two elements share sorting state.
        const int rows = createBuffer(dims, type);
        AppendKernel(catalog, CreateImageToBufferKernel(context, input.PaddedDim(), dims, 0, type),
                     input.TensorId(element), rows);

        const int topValues = createBuffer(values.NaturalDim(), type);
        const int topIndices = createBuffer(indices.NaturalDim(), CL_SIGNED_INT32);
        const int order = createBuffer(scratchDims, CL_SIGNED_INT32);
        // Stage s needs passes 0 to s, so 3 stages append 1 + 2 + 3 = 6 kernels. They all work on
        // the same four buffers, which makes the order of appending part of the algorithm.
        for (int stage = 0; stage < stages; ++stage) {
            for (int pass = 0; pass <= stage; ++pass)
                AppendKernel(catalog,
                             std::make_shared<TopkKernel>(context, dims, stage, pass, Int(record.parms.k), type),
                             {rows}, {topValues, topIndices, order});
        }

        // Must follow the last pass, as the buffers hold the final result only then.
        copyToImage(topValues, values, element);
        copyToImage(topIndices, indices, element);
    }
}

} // namespace DnnRuntime
