/*
 * Picks positions along each axis by a begin and a stride. On the batch axes these choose which
 * elements are read; on the others a kernel picks the values inside each chosen element. The
 * kernels write one after another into a float buffer, which is copied to the output's images at
 * the end.
 */
#include "DnnRuntime/kernels/layout/StridedSliceKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

// How many positions each input axis gives, as the output's dimensions say. All of them must lie inside the input.
Dims SelectedCounts(const GpuLayer& layer, const DlSystem::StridedSliceParms& parms, const Dims& inputDims)
{
    const Dims& outputDims = layer.OutputDims(0);
    RequireFit(layer, parms.begin.size() == inputDims.size() && parms.strides.size() == inputDims.size(), "ranges");

    Dims counts;
    size_t outputAxis = 0;
    for (size_t axis = 0; axis < inputDims.size(); ++axis) {
        // A shrunk axis gives one position and has no output dimension, so `outputAxis` stands
        // still for it. Input {4, 8, 8, 3} with axis 1 shrunk and output {4, 8, 3} gives the
        // counts {4, 1, 8, 3}.
        const bool hasDimension = !IsShrunk(parms.shrink_axis_mask, axis);
        RequireFit(layer, !hasDimension || outputAxis < outputDims.size(), "ranges");
        counts.push_back(hasDimension ? outputDims[outputAxis++] : 1);

        // With a negative stride the last position is the lowest: begin 7, stride -2 and count 4
        // end at 1. That is why both ends are checked against both limits, in 64 bits so that the
        // product does not overflow.
        const int64_t first = parms.begin[axis];
        const int64_t last = first + int64_t{parms.strides[axis]} * (Int(counts.back()) - 1);
        RequireFit(layer, std::min(first, last) >= 0 && std::max(first, last) < Int(inputDims[axis]), "ranges");
    }
    // A single element has the shape {1}.
    RequireFit(layer, outputAxis == outputDims.size() || outputDims == Dims{1}, "ranges");
    return counts;
}

} // namespace

void GpuStridedSliceLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::StridedSlice& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const DlSystem::StridedSliceParms& parms = record.parms;
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    const Dims counts = SelectedCounts(*this, parms, input.FullDim());

    BatchSelection batch;
    std::vector<std::pair<int, int>> pairs;
    for (size_t axis = 0; axis < counts.size(); ++axis) {
        if (axis < input.NumBatchDims())
            batch.push_back(Positions(counts[axis], parms.begin[axis], parms.strides[axis]));
        else
            pairs.emplace_back(parms.begin[axis], parms.strides[axis]);
    }

    // Each chosen element is cut in the same way, so the kernels share this configuration and
    // differ only in their offset.
    const auto config = std::make_shared<StridedSliceKernel::Config>(input.FullDim(), OutputDims(0), pairs,
                                                                     static_cast<int>(parms.shrink_axis_mask));
    const int result = catalog.CreateTensor(OutputDims(0), DataArrangement::BUFFER, CL_FLOAT);
    size_t offset = 0;
    // The order of the selected ids decides where each element's result lands, as the offset grows
    // by one element's output on each pass.
    for (const int id : SelectElements(input, batch)) {
        const int floats = AppendImageToFloats(*this, catalog, id);
        AppendKernel(catalog, std::make_shared<StridedSliceKernel>(network.GetContext(), config, offset), floats,
                     result);
        offset += config->OutputSize();
    }
    AppendFloatsToImages(*this, catalog, result,
                         CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, input.ScalarType()));
}

} // namespace DnnRuntime
