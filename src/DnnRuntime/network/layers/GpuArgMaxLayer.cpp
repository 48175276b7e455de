/*
 * Finds the position of the winning value along one axis and gives it as CL_SIGNED_INT32. Setup
 * checks the request and picks one of three routes: a buffer kernel for the last axis when input
 * or result is folded, an image scan for up to four axes, or the same scan after WithAxisAsWidth
 * has merged more axes into one image. The scan's result lacks the reduced axis; Setup turns it
 * into a buffer where the output has a different shape.
 */
#include "DnnRuntime/kernels/compute/ArgMaxKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

constexpr size_t kMaxRank = 4;

// Appends one kernel for each batch element, and returns the positions, whose dimensions lack the axis.
GpuBufferRecord AppendScan(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input,
                           const DlSystem::ArgMaxParms& parms)
{
    const bool alongBatch = parms.axis == 0 && input.FullDim().size() == kMaxRank;
    const Dims dims = parms.CalcOutputDim(input.FullDim());
    const TensorLayout positions(dims, DataArrangement::NHWC_IMAGE, CL_SIGNED_INT32);

    std::vector<int> best; // the positions so far and, along the batch, their values
    for (size_t element = 0; element < input.BatchSize(); ++element) {
        std::vector<int> inputs{input.TensorId(element)};
        // The reversed order hands the kernel its element, then the best values, then their
        // positions. The first element has nothing to add, and for other axes Setup refuses a
        // four-axis input with a batch above 1.
        inputs.insert(inputs.end(), best.rbegin(), best.rend());
        best = {catalog.CreateTensor(positions)};
        if (alongBatch)
            best.push_back(catalog.CreateTensor(dims, DataArrangement::NHWC_IMAGE, input.ScalarType()));
        layer.AppendKernel(catalog,
                           ArgMaxKernel::Create(catalog.Context(), element, input.FullDim(), dims, parms.op, parms,
                                                alongBatch && element == 0, input.ScalarType(), CL_SIGNED_INT32),
                           inputs, best);
    }
    // The last kernel's positions are the answer, since along the batch each kernel takes in the
    // result so far.
    return {dims, positions, {best.at(0)}};
}

// The layer's input as one image: the axes before `axis` are its height, and those after it its channels.
GpuBufferRecord WithAxisAsWidth(GpuLayer& layer, GpuBufferCatalog& catalog, size_t axis)
{
    const GpuBufferRecord buffer = layer.RequireInput(catalog, 0, DataArrangement::BUFFER);
    const Dims& dims = buffer.FullDim();
    const size_t after = dims.size() - 1 - axis;
    // For {2, 3, 4, 5, 6} and axis 2, `after` is 2 and the image is 2 * 3 = 6 high, 4 wide and 5 *
    // 6 = 30 channels deep.
    const Dims merged{DlSystem::BatchSize(dims, after + 1), dims[axis], DlSystem::NativeSize(dims, after)};
    const TensorLayout layout(merged, DataArrangement::BUFFER, buffer.ScalarType());
    return convert_arrangement({merged, layout, buffer.TensorIds()}, catalog, DataArrangement::NHWC_IMAGE_MULTIROW,
                               layer.GetKernels());
}

} // namespace

void GpuArgMaxLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::ArgMax& record)
{
    const ContextPtr& context = network.GetContext();
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const Dims dims = StoredInput(catalog, 0).FullDim();
    // Here keep_dims is off whatever the record says, so that the kernels work on dimensions
    // without the axis; the record's own flag serves to check the declared output.
    const DlSystem::ArgMaxParms parms(record.parms.axis, record.parms.op, false);
    if (parms.axis >= dims.size() || record.parms.CalcOutputDim(dims) != OutputDims(0))
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": cannot reduce axis ", parms.axis, " of ",
              DlSystem::DimString(dims), " to ", DlSystem::DimString(OutputDims(0)));
    if (dims.size() == kMaxRank && dims[0] != 1 && parms.axis != 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(),
              ": batch dimension greater than 1 only allowed for batch axis reduction");

    if (parms.axis + 1 == dims.size() && (IsFolded(context, dims) || IsFolded(context, parms.CalcOutputDim(dims)))) {
        const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::BUFFER);
        AppendKernel(catalog, std::make_shared<ArgMaxBufferKernel>(context, dims, parms.op, input.ScalarType()),
                     input.TensorId(0), CreateOutput(catalog, 0, DataArrangement::BUFFER, CL_SIGNED_INT32).TensorId(0));
        return;
    }

    const bool highRank = dims.size() > kMaxRank;
    const GpuBufferRecord input = highRank ? WithAxisAsWidth(*this, catalog, parms.axis)
                                           : RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    // In the merged image the axis is the width, which is axis 1 of height, width and channels.
    GpuBufferRecord result = AppendScan(*this, catalog, input, {highRank ? 1 : parms.axis, parms.op, false});

    // Further axes change the shape of an image, but not the order in a buffer.
    if (record.parms.keep_dims || highRank)
        result = RequireBuffer(result, catalog, CL_SIGNED_INT32, GetKernels());
    // The output takes over the result's tensors, so no further copy is needed.
    AliasOutput(catalog, 0, result.TensorIds());
}

} // namespace DnnRuntime
