/*
 * Applies softmax over the dimensions from the record's axis on. If that is only the last one, the
 * images are processed as they are. Otherwise the input is flattened into vectors, and the results
 * go back through a buffer to become the output.
 */
#include "DnnRuntime/kernels/compute/SoftMaxKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuSoftMaxLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::SoftMax& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const auto appendKernels = [&](const GpuBufferRecord& input, const GpuBufferRecord& output) {
        AppendPerElement(catalog, {input}, {output}, [&](size_t) {
            return SoftMaxKernel::Create(network.GetContext(), input.NaturalDim(),
                                         DlSystem::ActivationFunction::ActFunc::None);
        });
    };

    if (record.Axis() + 1 == StoredInput(catalog, 0).FullDim().size()) {
        const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
        appendKernels(input, CreateOutput(catalog, 0, input.Arrangement(), input.ScalarType()));
        return;
    }

    // The dimensions from the axis on count as one. Going through buffers keeps padding channels out of those vectors.
    const GpuBufferRecord vectors =
        flatten_buffer(RequireInput(catalog, 0, DataArrangement::BUFFER), catalog, GetKernels(), record.Axis());
    // These tensors have the flattened shape and not the output's, so they are created here and
    // not by CreateOutput.
    std::vector<int> ids(vectors.BatchSize());
    for (int& id : ids)
        id = catalog.CreateTensor(vectors.Layout());
    const GpuBufferRecord results(vectors.FullDim(), vectors.Layout(), ids);
    appendKernels(vectors, results);
    // Packing restores the order of values: {2, 3, 4} flattened from axis 1 is {2, 12}, and in a
    // buffer both are the same.
    AliasOutput(catalog, 0, RequireBuffer(results, catalog, results.ScalarType(), GetKernels()).TensorIds());
}

} // namespace DnnRuntime
