/*
 * Cuts a tensor into several outputs along one axis. Along a batch axis this needs no cutting
 * kernels, as each output aliases the tensors of the elements it takes. Along another axis, each
 * element's image is cut by one kernel for each output.
 */
#include "DnnRuntime/kernels/compute/CropKernel.h"
#include "DnnRuntime/kernels/layout/SliceKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

// The record keeps a negative axis, which counts from the end, in an unsigned field.
size_t AxisOf(const LayerDescriptor::Slice& record, const GpuBufferRecord& input)
{
    const auto rank = static_cast<int64_t>(input.FullDim().size());
    // The signed 32-bit cast brings the sign back before the value is widened, so a stored -1 with
    // rank 4 ends up as axis 3.
    int64_t axis = static_cast<int32_t>(record.axis);
    if (axis < 0)
        axis += rank;
    if (axis < 0 || axis >= rank)
        Raise(ErrorCode::GpuLayerParamInvalid, "Slice layer ", record.GetName(), " has defined axis ", axis,
              " that mismatches with batch dimension ", input.NumBatchDims());
    return static_cast<size_t>(axis);
}

// Tells whether `part` is `whole` cut along `axis` alone, from `offset` on. {1, 8, 8, 12} at
// offset 20 is part of {1, 8, 8, 32} along axis 3: 20 + 12 stays within 32, and with that axis set
// back to 32 the shapes are equal.
bool IsPartOf(Dims part, const Dims& whole, size_t axis, int32_t offset)
{
    // The ranks are compared before `part[axis]` is read, and a negative offset is caught before
    // the cast would make it huge.
    if (part.size() != whole.size() || offset < 0 || static_cast<size_t>(offset) + part[axis] > whole[axis])
        return false;
    part[axis] = whole[axis];
    return part == whole;
}

KernelPtr CreateKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims, size_t axis,
                       size_t offset)
{
    const SliceKernelFactory factory(context);
    // Whether the factory can make the cut depends on the shape, the axis and the offset. The crop
    // kernel takes the remaining cases.
    if (factory.Supports(inputDims, axis, offset))
        return factory.Create(inputDims, outputDims, axis, offset);
    return std::make_shared<CropUnalignedKernel>(context, inputDims, outputDims,
                                                 SliceOffsets(inputDims.size(), axis, offset));
}

} // namespace

void GpuSliceLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Slice& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    const size_t axis = AxisOf(record, input);
    // The first output starts at 0 and needs no point, so three outputs need at least two.
    RequireFit(*this, record.slice_points.size() + 1 >= record.GetOutputCount(), "slice points");

    // The points {10, 20} give the offsets 0, 10 and 20.
    const auto offsetOf = [&](size_t part) { return part == 0 ? 0 : record.slice_points[part - 1]; };
    Records outputs;
    for (size_t part = 0; part < record.GetOutputCount(); ++part) {
        const Dims& dims = OutputDims(part);
        RequireFit(*this, IsPartOf(dims, input.FullDim(), axis, offsetOf(part)), "slice points");

        if (axis < input.NumBatchDims()) {
            BatchSelection batch;
            // The cut axis takes positions from the offset on, the other batch axes take theirs
            // from 0. With a batch of 6 cut at 2, the second output gets elements 2 to 5.
            for (size_t i = 0; i < input.NumBatchDims(); ++i)
                batch.push_back(Positions(dims[i], i == axis ? offsetOf(part) : 0));
            AliasOutput(catalog, part, SelectElements(input, batch));
        } else {
            // The axis is the same for each part, so this list holds either every part or none.
            // Its index is therefore the part number that `offsetOf` expects below.
            outputs.push_back(CreateOutput(catalog, part, DataArrangement::NHWC_IMAGE, input.ScalarType()));
        }
    }

    // Element by element, so that the memory of each is free as soon as it has been cut.
    for (size_t element = 0; element < input.BatchSize(); ++element) {
        for (size_t part = 0; part < outputs.size(); ++part)
            AppendKernel(catalog,
                         CreateKernel(network.GetContext(), input.NaturalDim(), outputs[part].NaturalDim(),
                                      axis - input.NumBatchDims(), static_cast<size_t>(offsetOf(part))),
                         input.TensorId(element), outputs[part].TensorId(element));
    }
}

} // namespace DnnRuntime
