// The layers that work on regions of interest.
#include "DnnRuntime/kernels/compute/HeatmapMaxKeypointKernels.h"
#include "DnnRuntime/kernels/compute/RoiAlignBufferKernel.h"
#include "DnnRuntime/kernels/layout/ZeroPadImageKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

// An input as one image of shape `dims`, whatever shape its elements came in.
GpuBufferRecord ImageOfShape(GpuLayer& layer, GpuBufferCatalog& catalog, size_t index, const Dims& dims)
{
    // The size is checked on the record as it is stored, before a conversion is asked for.
    GpuBufferRecord input = layer.StoredInput(catalog, index);
    if (DlSystem::DimSize(input.FullDim()) != DlSystem::DimSize(dims))
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", layer.GetName(), ": input ", index, " must hold ",
              DlSystem::DimString(dims));
    if (input.FullDim() != dims) {
        // Where a value lies in an image depends on the shape, so the new shape is put on a packed
        // buffer instead. {1, 1, 5, 4} becomes {5, 4} over the same tensors, and only then is it
        // turned into an image. A shape that already matches skips this detour.
        input = layer.RequireInput(catalog, index, DataArrangement::BUFFER);
        input = {dims, TensorLayout(dims, DataArrangement::BUFFER, input.ScalarType()), input.TensorIds()};
    }
    return convert_arrangement(input, catalog, DataArrangement::NHWC_IMAGE, layer.GetKernels());
}

} // namespace

// Chains two kernels. The first takes patches, maxima, rows and columns out of the heatmaps into
// scratch buffers; the second combines these with the boxes and writes the output.
void GpuHeatmapMaxKeypointLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::HeatmapMaxKeypoint& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const cl_channel_type storage = context->ActivationsStorageType();
    // Neither kernel is told the heatmaps' scalar type, so they are first brought to the context's
    // activations type, which the output uses too.
    const GpuBufferRecord heatmaps = RequireBuffer(StoredInput(catalog, 0), catalog, storage, GetKernels());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "input batch size %zu, scalar type %u", heatmaps.BatchSize(), heatmaps.ScalarType());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "half is %d, float %d", CL_HALF_FLOAT, CL_FLOAT);

    const KernelPtr extract =
        HeatmapMaxKeypointExtractPatchesKernel::Create(context, heatmaps.FullDim(), record.output_softmax);
    // The kernel itself states the shape and type of each of its outputs, which is why it is
    // created before its tensors. The slot numbers must follow the order in which the tensors are
    // passed to AppendKernel below.
    const auto scratch = [&](size_t slot) {
        return catalog.CreateTensor(extract->GetOutputDim(slot), DataArrangement::BUFFER,
                                    extract->GetOutputScalarType(slot));
    };
    const int patches = scratch(0);
    const int maxima = scratch(1);
    const int rows = scratch(2);
    const int columns = scratch(3);
    AppendKernel(catalog, extract, heatmaps.TensorIds(), {patches, maxima, rows, columns});

    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, storage);
    const int boxes = RequireInput(catalog, 1, DataArrangement::NHWC_IMAGE).TensorId(0);
    // The argument order differs from the first kernel's outputs: the maxima move from second
    // place to last, and the boxes come in after the patches.
    AppendKernel(catalog, HeatmapMaxKeypointCalculateScoresKernel::Create(context, heatmaps.FullDim()),
                 {patches, boxes, rows, columns, maxima}, output.TensorIds());
}

// Pools the regions one by one into a float buffer that they share, and copies each from there to
// its own output image. The inputs are the feature map, four box values for each region and one
// index for each region.
void GpuRoiAlignLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::RoiAlign& record)
{
    if (record.GetInputCount() < 3)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": must have exactly 3 inputs.");

    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const GpuBufferRecord map = StoredInput(catalog, 0);
    // A boxes input of 20 values gives 5 regions, whatever its shape. With 22 values the division
    // also gives 5, and ImageOfShape then raises an error because 22 values do not fill {5, 4}.
    const size_t regions = DlSystem::DimSize(StoredInput(catalog, 1).FullDim()) / 4;
    const int floats = require_float_buffer(InputName(0), catalog, GetKernels());
    const GpuBufferRecord boxes = ImageOfShape(*this, catalog, 1, {regions, 4});
    const GpuBufferRecord indices = ImageOfShape(*this, catalog, 2, {regions});

    const GpuBufferRecord output =
        CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, ImageTypeFor(*context, map.ScalarType()));
    // The loop below writes one output tensor for each region, so the batch size must equal the
    // region count. Pooling 5 regions to 7 by 7 from a map with 256 channels needs the output {5,
    // 7, 7, 256}.
    if (output.BatchSize() != regions ||
        output.NaturalDim() != Dims{record.parms.pooled_h, record.parms.pooled_w, map.FullDim().back()})
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(),
              ": the output must be one pooled image for each region");

    // It has the full output shape, with room for the results of the whole batch of regions.
    const int pooled = catalog.CreateTensor(output.FullDim(), DataArrangement::BUFFER, CL_FLOAT);
    for (size_t region = 0; region < regions; ++region) {
        // The pooling must be appended before the copy of the same region, which reads what it has
        // written to `pooled`.
        AppendKernel(
            catalog,
            RoiAlignBufferKernel::Create(context, map.FullDim(), regions, indices.ScalarType(), record.parms, region),
            {floats, boxes.TensorId(0), indices.TensorId(0)}, {pooled});
        AppendKernel(catalog,
                     CreateZeroPadImageKernel(context, region, CL_FLOAT, output.ScalarType(), output.FullDim(),
                                              output.NaturalDim()),
                     pooled, output.TensorId(region));
    }
}

} // namespace DnnRuntime
