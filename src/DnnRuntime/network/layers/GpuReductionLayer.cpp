// The batch is reduced first, by a chain of element-wise kernels; then height and width; then the channels.
#include "DnnRuntime/kernels/compute/ElementwiseKernel.h"
#include "DnnRuntime/kernels/compute/ReductionKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

using DlSystem::ReductionOpType;

// ReducedAxes knows four roles and takes whatever axis is left over as the height, so Setup turns
// away higher ranks before it builds one.
constexpr size_t kMaxRank = 4;

// Sorts axis numbers into batch, height, width and channels. Channels and width are found by
// counting from the end, so with rank 4 and one batch axis {1, 3} sets height and channels, while
// with rank 3 and no batch axis 0 is the height. An axis listed twice only sets its flag again.
struct ReducedAxes {
    ReducedAxes(const std::vector<size_t>& axes, const GpuBufferRecord& input)
    {
        const size_t rank = input.FullDim().size();
        for (const size_t axis : axes) {
            // This test must come first: with rank 2 and a batch, axis 0 would otherwise match the
            // width test.
            if (axis == 0 && input.NumBatchDims() != 0)
                batch = true;
            else if (axis + 1 == rank)
                channels = true;
            else if (axis + 2 == rank)
                width = true;
            else
                height = true;
        }
    }

    bool Spatial() const { return height || width; }

    // `dims` with 1 for each reduced spatial axis.
    Dims AfterSpatial(Dims dims) const
    {
        // AssignBackward counts from the last axis, which is 0, so 2 is the height and 1 the
        // width. With both reduced, {8, 6, 32} becomes {1, 1, 32}.
        if (height)
            DlSystem::AssignBackward(dims, 2, 1);
        if (width)
            DlSystem::AssignBackward(dims, 1, 1);
        return dims;
    }

    // The same for the channels too.
    Dims AfterAll(const Dims& dims) const
    {
        Dims reduced = AfterSpatial(dims);
        if (channels)
            reduced.back() = 1;
        return reduced;
    }

    // The shape helpers above leave this flag out: ReduceBatch returns a record shaped like a
    // single element, and a batch of one already has the size 1.
    bool batch = false;
    bool height = false;
    bool width = false;
    bool channels = false;
};

// Null for an unknown operation.
KernelPtr CreateBatchStep(const ContextPtr& context, const Dims& dims, ReductionOpType op, float meanCoefficient)
{
    switch (op) {
    case ReductionOpType::Mean:
        // Both operands get the coefficient, so the last step of a mean over four elements
        // computes (a + b + c) / 4 + d / 4.
        return std::make_shared<ElementwiseSumKernel>(context, dims, meanCoefficient, meanCoefficient);
    case ReductionOpType::Product: return std::make_shared<ElementwiseProductKernel>(context, dims);
    case ReductionOpType::Sum: return std::make_shared<ElementwiseSumKernel>(context, dims, 1.0f, 1.0f);
    case ReductionOpType::Min: return std::make_shared<ElementwiseMinKernel>(context, dims);
    case ReductionOpType::Max: return std::make_shared<ElementwiseMaxKernel>(context, dims);
    }
    return nullptr;
}

// Folds the batch into one tensor with a chain of two-input kernels, one fewer than there are
// elements. Each kernel combines the result so far with the next element. The batch must hold at
// least two elements: with one, no kernel would be appended and element 0 would be returned under
// a layout that it may not have.
GpuBufferRecord ReduceBatch(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input,
                            ReductionOpType op)
{
    const ContextPtr& context = catalog.Context();
    const Dims& dims = input.NaturalDim();
    const TensorLayout layout(dims, DataArrangement::NHWC_IMAGE, context->ActivationsStorageType());
    const size_t batch = input.BatchSize();

    // In half, a running sum would overflow, or stop growing once it is 2048 times its terms.
    const TensorLayout partial(dims, DataArrangement::NHWC_IMAGE, CL_FLOAT);

    int soFar = input.TensorId(0);
    for (size_t element = 1; element < batch; ++element) {
        // A mean is a sum until its last step.
        const bool last = element + 1 == batch;
        // For a batch of 4 the coefficients are 1, 1 and 0.25. Dividing in each step instead would
        // shrink the earlier elements again and again.
        const double coefficient = last ? 1.0 / static_cast<double>(batch) : 1.0;
        const KernelPtr kernel = CreateBatchStep(context, dims, op, static_cast<float>(coefficient));
        if (!kernel)
            Raise(ErrorCode::GpuKernelNotSet, "Layer ", layer.GetName(),
                  ": no kernel available to reduce batch elements for specified reduction type");
        // Only the last result takes the context's activations type, which is the layout that the
        // returned record declares.
        const int result = catalog.CreateTensor(last ? layout : partial);
        layer.AppendKernel(catalog, kernel, {soFar, input.TensorId(element)}, {result});
        soFar = result;
    }
    // The element's shape serves as the full shape, so the steps that follow in Setup find no
    // batch axis left to handle.
    return {dims, layout, {soFar}};
}

// Reduces each batch element on its own, into new tensors of `layout`.
std::vector<int> ReduceElements(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& input,
                                const ReducedAxes& axes, ReductionOpType op, bool keepDims, const TensorLayout& layout)
{
    const ContextPtr& context = catalog.Context();
    // Returns the new tensor's id, so that the steps below can be chained by overwriting `id`.
    const auto append = [&](const KernelPtr& kernel, int from, const TensorLayout& to) {
        const int id = catalog.CreateTensor(to);
        layer.AppendKernel(catalog, kernel, from, id);
        return id;
    };

    const Dims& dims = input.NaturalDim();
    // With a channel step to follow, this is an intermediate that keeps its reduced axes as 1, so
    // that step still sees height and width. Otherwise the spatial kernel writes straight into the
    // final layout.
    const TensorLayout spatial =
        axes.channels ? TensorLayout(axes.AfterSpatial(dims), DataArrangement::NHWC_IMAGE, layout.scalarType) : layout;
    // These start as the input's ids, and each is replaced by the id of its element's result.
    std::vector<int> ids = input.TensorIds();
    for (int& id : ids) {
        // If both steps run, `keepDims` must be true, because the intermediate shape above has
        // kept its axes. Setup sees to that by taking its last route in that case.
        if (axes.Spatial())
            id = append(ReductionSpatialKernel::Create(context, dims, spatial.naturalDims, axes.width, axes.height, op,
                                                       keepDims),
                        id, spatial);
        if (axes.channels)
            id = append(ReductionDepthwiseKernel::Create(context, spatial.naturalDims, layout.naturalDims, op, keepDims,
                                                         layout.scalarType),
                        id, layout);
    }
    return ids;
}

} // namespace

// Reduces the batch first and then each remaining element. The rest of the method decides how the
// result gets the output's shape: written directly by the kernels, or written with the reduced
// axes kept as 1 and then packed into a buffer.
void GpuReductionLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Reduction& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);
    const size_t rank = input.FullDim().size();
    const std::vector<size_t>& listed = record.parms.axes;
    // The order matters: CalcOutputDim is reached only once each listed axis is known to lie below
    // the rank.
    if (rank > kMaxRank || std::any_of(listed.begin(), listed.end(), [rank](size_t axis) { return axis >= rank; }) ||
        record.parms.CalcOutputDim(input.FullDim()) != OutputDims(0))
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": cannot reduce axes ",
              DlSystem::DimString(listed), " of ", DlSystem::DimString(input.FullDim()), " to ",
              DlSystem::DimString(OutputDims(0)));

    // Built before the batch is reduced, because the listed numbers refer to the input's original
    // rank and ReduceBatch returns a record without the batch axes.
    const ReducedAxes axes(listed, input);
    // A batch of one needs no kernel: the mean, sum, product, minimum or maximum of a single value
    // is that value.
    if (axes.batch && input.BatchSize() > 1)
        input = ReduceBatch(*this, catalog, input, record.op);
    // Nothing is left to do within an element, so the output shares the tensors of the input or of
    // the batch chain.
    if (!axes.Spatial() && !axes.channels) {
        AliasOutput(catalog, 0, input.TensorIds());
        return;
    }

    const bool keepDims = record.parms.keep_dims;
    const cl_channel_type type = input.ScalarType();
    const TensorLayout layout(OutputDims(0),
                              input.BatchSize() > 1 && !keepDims ? DataArrangement::NHWC_IMAGE_DEGENERATE
                                                                 : DataArrangement::NHWC_IMAGE,
                              type);
    const bool twoKernels = axes.Spatial() && axes.channels;
    // Kept axes can be written by one kernel or by two. Dropped axes are written directly only by
    // one kernel and only if the output's image is not folded.
    if (keepDims || (!twoKernels && !IsFolded(network.GetContext(), layout.naturalDims))) {
        AliasOutput(catalog, 0, ReduceElements(*this, catalog, input, axes, record.op, keepDims, layout));
        return;
    }

    // Only a single kernel can drop its axes, and only into an unfolded image. In a buffer they make no difference.
    const Dims keptDims = axes.AfterAll(input.FullDim());
    const TensorLayout keptLayout(keptDims, DataArrangement::NHWC_IMAGE, type);
    const GpuBufferRecord kept(keptDims, keptLayout,
                               ReduceElements(*this, catalog, input, axes, record.op, true, keptLayout));
    // Packed in a buffer, {4, 1, 1, 32} and {4, 32} hold the same values in the same order, so
    // these tensors can stand for the output with its axes dropped.
    AliasOutput(catalog, 0, RequireBuffer(kept, catalog, type, GetKernels()).TensorIds());
}

} // namespace DnnRuntime
