/*
 * Applies elementwise operations with image kernels appended for each batch element. One layer
 * folds two or more inputs of equal image shape into a running result. Another takes two operands
 * that may need broadcasting, and either repeats them up front or lets the kernel broadcast. The
 * last maps a single input. Where there are several inputs, the later ones are converted to the
 * scalar type of the first, which is also the type of the output.
 */
#include "DnnRuntime/kernels/compute/ElementwiseBroadcastKernel.h"
#include "DnnRuntime/kernels/compute/ElementwiseKernel.h"
#include "DnnRuntime/kernels/compute/ElementwiseUnaryOpKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;
using DlSystem::OpType;

// One batch dimension besides height, width and channels.
constexpr size_t kMaxBroadcastRank = 4;

// An operand with the height, width and channels of `output`, to which it can be broadcast. Its batch stays.
GpuBufferRecord RepeatToImageOf(GpuLayer& layer, GpuBufferCatalog& catalog, const GpuBufferRecord& operand,
                                const Dims& output)
{
    // The batch is left out of this comparison, since the caller handles a batch of one by reusing
    // its tensor.
    if (DlSystem::NativeDims(operand.FullDim(), 3) == DlSystem::NativeDims(output, 3))
        return operand;

    // Leading ones bring the operand to the output's rank. {8} against {2, 4, 4, 8} becomes {1, 1,
    // 1, 8}, and the multiples come out as {1, 4, 4, 1}.
    const Dims dims = DlSystem::CombineDims(Dims(output.size(), 1), operand.FullDim());
    std::vector<int32_t> multiples(dims.size(), 1);
    for (size_t axis = dims.size() == kMaxBroadcastRank ? 1 : 0; axis < dims.size(); ++axis)
        multiples[axis] = Int(output[axis] / dims[axis]);
    // Tiling works on buffers, so the operand leaves its image form here, and the caller converts
    // the result back.
    const GpuBufferRecord buffer = RequireBuffer(operand, catalog, operand.ScalarType(), layer.GetKernels());
    const TensorLayout layout(dims, DataArrangement::BUFFER, buffer.ScalarType());
    return TileAsBuffer(layer, catalog, {dims, layout, buffer.TensorIds()}, multiples);
}

} // namespace

// A chain of pairwise kernels: each further input is combined with the result so far.
void GpuElementwiseOpLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::ElementwiseOp& record)
{
    constexpr DataArrangement kArrangement = DataArrangement::NHWC_IMAGE_MULTIROW;
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord first = RequireInput(catalog, 0, kArrangement);
    const ElementwiseOpKernelFactory factory(network.GetContext());

    if (record.GetInputCount() < 2)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), " needs at least two inputs");

    // Holds one tensor per batch element and is overwritten after each step. With three inputs,
    // the first step combines inputs 0 and 1, and the second combines that result with input 2.
    std::vector<int> soFar = first.TensorIds();
    for (size_t index = 1; index < record.GetInputCount(); ++index) {
        const GpuBufferRecord next =
            RequireImageType(RequireInput(catalog, index, kArrangement), catalog, first.ScalarType(), GetKernels());
        if (first.FullDim() != OutputDims(0) || next.NaturalDim() != first.NaturalDim() ||
            next.BatchSize() > first.BatchSize())
            Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": its inputs and its output differ in shape");

        // A result so far may lie beyond the range of half, and a later input bring it back.
        const bool last = index + 1 == record.GetInputCount();
        // Half inputs of 60000, 60000 and -60000 sum to 120000 on the way, above the largest half
        // of 65504, yet end at 60000. Intermediate results are therefore kept as floats, and the
        // last one returns to half.
        const cl_channel_type type = !last && first.ScalarType() == CL_HALF_FLOAT ? CL_FLOAT : first.ScalarType();
        for (size_t element = 0; element < soFar.size(); ++element) {
            const int result = catalog.CreateTensor(first.NaturalDim(), kArrangement, type);
            // The factory receives the number of the step, counted from 0, which is one less than
            // the input's index.
            AppendKernel(catalog, factory.Create(record, first.PaddedDim(), index - 1),
                         {soFar[element], next.TensorId(element)}, {result});
            soFar[element] = result;
        }
    }
    // The tensors of the last step become the output, so no further copy is made.
    AliasOutput(catalog, 0, soFar);
}

void GpuElementwiseBinaryOpLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::ElementwiseBinaryOp& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const Dims lhsDims = StoredInput(catalog, 0).FullDim();
    const Dims rhsDims = StoredInput(catalog, 1).FullDim();
    const Dims& dims = OutputDims(0);
    // The rank and compatibility tests come first, so BroadcastShape is called just for shapes
    // that can be combined.
    if (dims.size() > kMaxBroadcastRank || !DlSystem::AreBroadcastable(lhsDims, rhsDims) ||
        DlSystem::BroadcastShape(lhsDims, rhsDims) != dims)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": cannot broadcast ", DimString(lhsDims), " and ",
              DimString(rhsDims), " to ", DimString(dims));

    // Nothing can be repeated within a folded image, so for such an output the operands are repeated beforehand.
    const bool wide =
        ElementwiseBroadcastKernel::ChooseOutputArrangement(*context, dims) != DataArrangement::NHWC_IMAGE;
    // The pairwise kernel takes a single size for both operands, so it needs them repeated
    // beforehand. The comparison relies on the order of OpType: operations from Prelu on, and
    // Divide, use the broadcasting kernel even when the operands have been repeated.
    const bool pairwise = wide && record.op != OpType::Divide && record.op < OpType::Prelu;
    // Starts from the stored form, so that any repetition happens before the conversion to images.
    const auto images = [&](size_t index) {
        const GpuBufferRecord stored = StoredInput(catalog, index);
        return convert_arrangement(wide ? RepeatToImageOf(*this, catalog, stored, dims) : stored, catalog,
                                   DataArrangement::NHWC_IMAGE_MULTIROW, GetKernels());
    };
    const GpuBufferRecord lhs = images(0);
    const GpuBufferRecord rhs = RequireImageType(images(1), catalog, lhs.ScalarType(), GetKernels());
    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, lhs.ScalarType());

    for (size_t element = 0; element < output.BatchSize(); ++element) {
        const auto tensorOf = [&](const GpuBufferRecord& operand) {
            // An operand with one batch element serves every output element: {1, 4, 4, 8} against
            // {3, 4, 4, 8} has its tensor 0 read three times.
            return operand.TensorId(operand.BatchSize() == 1 ? 0 : element);
        };
        const KernelPtr kernel = pairwise ? ElementwiseKernel::Create(context, output.PaddedDim(), record.op)
                                          : ElementwiseBroadcastKernel::Create(context, lhs.Layout(), rhs.Layout(),
                                                                               output.Layout(), record.op);
        AppendKernel(catalog, kernel, {tensorOf(lhs), tensorOf(rhs)}, {output.TensorId(element)});
    }
}

void GpuElementwiseUnaryOpLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::ElementwiseUnaryOp& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    // The operation keeps the scalar type of its input, and the factory is given that type to
    // build a matching kernel.
    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW, input.ScalarType());
    const ElementwiseUnaryOpKernelFactory factory(network.GetContext());
    AppendPerElement(catalog, {input}, {output},
                     [&](size_t) { return factory.Create(record, input.PaddedDim(), input.ScalarType()); });
}

} // namespace DnnRuntime
