/*
 * Joins the inputs along one axis after checking that their shapes fit the output and giving them
 * the scalar type of the first. For an axis among the batch dimensions the join itself needs no
 * kernel: the output lists the inputs' tensors in a new order. For an axis within the image, each
 * input is copied into the shared output at a running offset.
 */
#include "DnnRuntime/kernels/compute/ConcatenationKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

#include <algorithm>
#include <utility>

namespace DnnRuntime {
namespace {

using Records = GpuLayer::Records;

// The inputs must equal the output except along the axis, where their sizes must add up: {1, 4, 4,
// 8} and {1, 4, 4, 16} join along axis 3 into {1, 4, 4, 24}.
bool JoinInto(const Records& inputs, size_t axis, const Dims& output)
{
    if (axis >= output.size())
        return false;
    size_t total = 0;
    for (const GpuBufferRecord& input : inputs) {
        Dims dims = input.FullDim();
        if (dims.size() != output.size())
            return false;
        // The exchange yields the input's own size for the total and leaves the output's size in
        // the copy, so the comparison below tests just the other axes.
        total += std::exchange(dims[axis], output[axis]);
        if (dims != output)
            return false;
    }
    return total == output[axis];
}

// The inputs' tensors in the order of the output's batch elements, for an axis among the batch dimensions.
std::vector<int> JoinBatches(const Records& inputs, size_t axis)
{
    // The first input can stand for the rest, because JoinInto has found the dimensions before the
    // axis to be equal.
    const Dims& dims = inputs.front().FullDim();
    const size_t outerCount = DlSystem::BatchSize(dims, dims.size() - axis);
    std::vector<int> ids;
    for (size_t outer = 0; outer < outerCount; ++outer) {
        for (const GpuBufferRecord& input : inputs) {
            // For {2, 1, h, w, c} and {2, 3, h, w, c} along axis 1, outerCount is 2 and the runs
            // are 1 and 3. The result lists tensor 0 of the first input, 0 to 2 of the second,
            // then 1 of the first and 3 to 5 of the second.
            const size_t run = input.BatchSize() / outerCount;
            for (size_t i = 0; i < run; ++i)
                ids.push_back(input.TensorId(outer * run + i));
        }
    }
    return ids;
}

} // namespace

void GpuConcatenationLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Concat& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    Records inputs{StoredInput(catalog, 0)};
    for (size_t i = 1; i < record.GetInputCount(); ++i)
        inputs.push_back(StoredInput(catalog, i));
    if (!JoinInto(inputs, record.Axis(), OutputDims(0)))
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), ": its inputs do not join into ",
              DlSystem::DimString(OutputDims(0)), " along axis ", record.Axis());

    // Feature vectors that are merely listed one after the other can stay as they are.
    const bool listsFeatures = record.Axis() == 0 && OutputDims(0).size() == 2 &&
                               std::all_of(inputs.begin(), inputs.end(), [](const GpuBufferRecord& input) {
                                   return input.Arrangement() == DataArrangement::FEATURE;
                               });
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (!listsFeatures)
            inputs[i] = RequireInput(catalog, i, DataArrangement::NHWC_IMAGE_MULTIROW);
        // The first pass settles the type of inputs[0], which the later passes then follow.
        inputs[i] = RequireImageType(inputs[i], catalog, inputs[0].ScalarType(), GetKernels());
    }

    // The record counts its axis over the full dimensions, the kernels over the image alone. With
    // one batch dimension, axis 3 becomes axis 2.
    const size_t batchRank = inputs[0].NumBatchDims();
    if (record.Axis() < batchRank) {
        AliasOutput(catalog, 0, JoinBatches(inputs, record.Axis()));
        return;
    }

    const cl_channel_type type = inputs[0].ScalarType();
    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW, type);
    const size_t axis = record.Axis() - batchRank;
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Concat original axis %d batch-adjusted %d", Int(record.Axis()), Int(axis));

    // Inputs of 8, 16 and 4 along the axis start at 0, 8 and 24.
    size_t offset = 0;
    for (const GpuBufferRecord& input : inputs) {
        AppendPerElement(catalog, {input}, {output}, [&](size_t) {
            return ConcatenationKernel::Create(network.GetContext(), axis, input.NaturalDim(), output.NaturalDim(),
                                               type, Int(offset));
        });
        offset += input.NaturalDim()[axis];
    }
}

} // namespace DnnRuntime
