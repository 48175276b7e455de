/*
 * Appends the kernels that reorder a tensor's axes, by one of three routes. An order that moves
 * nothing just aliases the input's tensors. An image input whose batch axes stay in place is
 * permuted image to image, element by element. Anything else is permuted in a float buffer and
 * then copied to images.
 */
#include "DnnRuntime/kernels/layout/PermuteBufferKernel.h"
#include "DnnRuntime/network/layers/DataMovement.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

// How many leading axes stay where they are.
size_t FixedAxes(const AxisOrder& order)
{
    size_t count = 0;
    // For {0, 1, 3, 2} the count is 2. It reaches the full size only when no axis moves.
    while (count < order.size() && order[count] == count)
        ++count;
    return count;
}

} // namespace

void GpuPermuteLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Permute& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const ContextPtr& context = network.GetContext();
    const GpuBufferRecord input = StoredInput(catalog, 0);
    const AxisOrder& order = record.parms.order;
    RequirePermutation(order, input.FullDim().size());
    RequireFit(*this, record.parms.CalcOutputDim(input.FullDim()) == OutputDims(0), "axes");

    if (FixedAxes(order) == order.size()) {
        AliasOutput(catalog, 0, input.TensorIds());
        return;
    }

    const GpuBufferRecord output =
        CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, ImageTypeFor(*context, input.ScalarType()));
    if (input.Arrangement() == DataArrangement::NHWC_IMAGE && FixedAxes(order) >= input.NumBatchDims()) {
        // The kernel sees one element without its batch axes, so with one of those {0, 1, 3, 2}
        // becomes {0, 2, 1}. The subtraction cannot wrap, as the fixed batch axes leave only
        // larger numbers behind them.
        AxisOrder nativeOrder;
        for (size_t axis = input.NumBatchDims(); axis < order.size(); ++axis)
            nativeOrder.push_back(order[axis] - UInt(input.NumBatchDims()));
        AppendPerElement(catalog, {input}, {output}, [&](size_t) {
            return PermuteKernelBase::Create(context, input.NaturalDim(), output.NaturalDim(), nativeOrder);
        });
        return;
    }

    const int floats = require_float_buffer(InputName(0), catalog, GetKernels());
    const int permuted = catalog.CreateTensor(output.FullDim(), DataArrangement::BUFFER, CL_FLOAT);
    AppendKernel(catalog, PermuteBufferKernelBase::Create(context, input.FullDim(), output.FullDim(), order), floats,
                 permuted);
    AppendFloatsToImages(*this, catalog, permuted, output);
}

} // namespace DnnRuntime
