#include "DnnRuntime/kernels/compute/ElementwiseBroadcastKernel.h"
#include "DnnRuntime/kernels/compute/ElementwiseKernel.h"
#include "DnnRuntime/kernels/compute/ElementwiseUnaryOpKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;
using DlSystem::OpType;

constexpr size_t kMaxBroadcastRank = 4;

GpuBufferRecord RequireOperand(GpuLayer& layer, GpuBufferCatalog& catalog, size_t index, DataArrangement arrangement,
                               cl_channel_type type)
{
    return RequireImageType(layer.RequireInput(catalog, index, arrangement), catalog, type, layer.GetKernels());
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

    std::vector<int> soFar = first.TensorIds();
    for (size_t index = 1; index < record.GetInputCount(); ++index) {
        const GpuBufferRecord next = RequireOperand(*this, catalog, index, kArrangement, first.ScalarType());
        if (first.FullDim() != OutputDims(0) || next.NaturalDim() != first.NaturalDim() ||
            next.BatchSize() > first.BatchSize())
            Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": its inputs and its output differ in shape");

        for (size_t element = 0; element < soFar.size(); ++element) {
            const int result = catalog.CreateTensor(first.NaturalDim(), kArrangement, first.ScalarType());
            AppendKernel(catalog, factory.Create(record, first.PaddedDim(), index - 1),
                         {soFar[element], next.TensorId(element)}, {result});
            soFar[element] = result;
        }
    }
    AliasOutput(catalog, 0, soFar);
}

void GpuElementwiseBinaryOpLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::ElementwiseBinaryOp& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const Dims lhsDims = StoredInput(catalog, 0).FullDim();
    const Dims rhsDims = StoredInput(catalog, 1).FullDim();
    const Dims& dims = OutputDims(0);
    if (dims.size() > kMaxBroadcastRank || !DlSystem::AreBroadcastable(lhsDims, rhsDims) ||
        DlSystem::BroadcastShape(lhsDims, rhsDims) != dims)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": cannot broadcast ", DimString(lhsDims), " and ",
              DimString(rhsDims), " to ", DimString(dims));

    // The broadcast kernel cannot address folded images, but operands of one shape can do without it.
    const bool pairwise =
        lhsDims == rhsDims && record.op != OpType::Divide && record.op < OpType::Prelu &&
        ElementwiseBroadcastKernel::ChooseOutputArrangement(*context, dims) != DataArrangement::NHWC_IMAGE;
    const DataArrangement arrangement = pairwise ? DataArrangement::NHWC_IMAGE_MULTIROW : DataArrangement::NHWC_IMAGE;
    const GpuBufferRecord lhs = RequireInput(catalog, 0, arrangement);
    const GpuBufferRecord rhs = RequireOperand(*this, catalog, 1, arrangement, lhs.ScalarType());
    const GpuBufferRecord output = pairwise ? CreateOutput(catalog, 0, arrangement, lhs.ScalarType())
                                            : CreateUnfoldedOutput(catalog, 0, lhs.ScalarType());

    for (size_t element = 0; element < output.BatchSize(); ++element) {
        const auto tensorOf = [&](const GpuBufferRecord& operand) {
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
    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW, input.ScalarType());
    const ElementwiseUnaryOpKernelFactory factory(network.GetContext());
    AppendPerElement(catalog, {input}, {output},
                     [&](size_t) { return factory.Create(record, input.PaddedDim(), input.ScalarType()); });
}

} // namespace DnnRuntime
