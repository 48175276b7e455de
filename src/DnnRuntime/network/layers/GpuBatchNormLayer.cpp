/*
 * Normalizes the input in one of three ways. When no statistics are to be computed, the stored
 * scale and bias are offered to the producing kernel or applied by a BatchNormKernel. When
 * statistics are not taken across the spatial extent, one kernel per batch element does the whole
 * work. Otherwise the kernels that measure an element come first, and their two results become the
 * weight tensors of the BatchNormKernel that follows.
 */
#include "DnnRuntime/kernels/compute/BatchNormStatisticsKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {
namespace {

// These two append the kernels that measure tensor `input`, and return the one whose outputs are the scale and bias.

KernelPtr AppendRootMeanSquare(GpuLayer& layer, GpuBufferCatalog& catalog, const Dims& dims, int input,
                               const WeightsPtr& gamma, const WeightsPtr& beta)
{
    KernelPtr kernel = BatchNormComputeWeightsRMSParallelKernel::Create(catalog.Context(), dims, gamma, beta);
    // No output is bound here. Setup asks the returned kernel for its outputs with
    // CreateOutputTensor.
    layer.AppendKernel(catalog, kernel, input, GpuBufferCatalog::UNSET_ID);
    return kernel;
}

// Phase 1 reduces the input to sums, phase 2 turns these into means, phase 3 measures deviations
// from the input and the means, and phase 4 derives scale and bias from both with gamma and beta.
KernelPtr AppendMeanAndVariance(GpuLayer& layer, GpuBufferCatalog& catalog, const Dims& dims, int input,
                                const WeightsPtr& gamma, const WeightsPtr& beta)
{
    const ContextPtr& context = catalog.Context();
    // The buffer takes its size and type from the phase's own first output, and its id is returned
    // as an input for a later phase.
    const auto appendPhase = [&](const KernelPtr& phase, const std::vector<int>& inputs) {
        const int id =
            catalog.CreateTensor(phase->GetOutputDim(0), DataArrangement::BUFFER, phase->GetOutputScalarType(0));
        layer.AppendKernel(catalog, phase, inputs, {id});
        return id;
    };

    const auto phase1 = std::make_shared<BatchNormComputeWeightsOptimizedPhase1Kernel>(context, dims);
    // Phase 2 needs the thread count of phase 1, and phase 4 that of phase 3, so the kernels must
    // be constructed in this order.
    const auto phase2 =
        std::make_shared<BatchNormComputeWeightsOptimizedPhase2Kernel>(context, dims, phase1->GetNumCoopThreads());
    const auto phase3 = std::make_shared<BatchNormComputeWeightsOptimizedPhase3Kernel>(context, dims);
    KernelPtr phase4 =
        BatchNormComputeWeightsOptimizedPhase4Kernel::Create(context, dims, phase3->GetNumCoopThreads(), gamma, beta);

    const int sums = appendPhase(phase1, {input});
    const int means = appendPhase(phase2, {sums});
    const int deviations = appendPhase(phase3, {input, means});
    layer.AppendKernel(catalog, phase4, {means, deviations}, {});
    return phase4;
}

} // namespace

void GpuBatchNormLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::BatchNorm& record)
{
    const ContextPtr& context = network.GetContext();
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE);
    const WeightsPtr scale = GpuWeights::Create(record.weights.empty() ? nullptr : record.weights[0]);
    const WeightsPtr offset = GpuWeights::Create(record.bias);
    const size_t channels = DlSystem::IndexBackward(input.NaturalDim(), 0, 0);
    // With 64 channels, a scale or bias of 32 values is refused.
    if (scale->size() != channels || offset->size() != channels)
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", GetName(), " needs a scale and a bias for each channel");

    if (!record.compute_stats) {
        SquashOrAppendPerChannel(
            network, input, [&](GPUNeuralNetworkKernel& producer) { producer.SetBatchNormParameters(*scale, *offset); },
            [&](bool createWeights) {
                return BatchNormKernel::Create(context, input.NaturalDim(), scale, offset, createWeights);
            });
        // This path returns before CreateOutput, because the helper above takes care of the
        // output.
        return;
    }

    const GpuBufferRecord output =
        CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, context->ActivationsStorageType());
    if (!record.across_spatial) {
        AppendPerElement(catalog, {WithZeroPadding(catalog, input)}, {output}, [&](size_t) {
            return InstanceNormRMSNonSpatialKernel::Create(context, input.PaddedDim(), scale, offset, true);
        });
        return;
    }

    // Both helpers share one signature, so the choice is made once and holds for every batch
    // element.
    const auto appendStatistics = record.mu_sigma ? AppendMeanAndVariance : AppendRootMeanSquare;
    AppendPerElement(catalog, {input}, {output}, [&](size_t element) {
        // The measuring kernels are appended while this callback runs, hence ahead of the kernel
        // it returns, which reads their results.
        const KernelPtr statistics =
            appendStatistics(*this, catalog, input.NaturalDim(), input.TensorId(element), scale, offset);
        // Created without weights of its own; outputs 0 and 1 of the statistics kernel fill weight
        // slots 0 and 1 instead.
        auto apply = BatchNormKernel::Create(context, input.PaddedDim(), nullptr, nullptr, false);
        apply->SetWeightTensor(statistics->CreateOutputTensor(0), 0);
        apply->SetWeightTensor(statistics->CreateOutputTensor(1), 1);
        return apply;
    });
}

} // namespace DnnRuntime
