// At inference, dropout is only a scaling factor.
#include "DnnRuntime/kernels/compute/ActivationKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

// The factor goes into the producing kernel if that supports scaling, otherwise into an extra
// kernel appended for it.
void GpuDropoutLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Dropout& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const GpuBufferRecord input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);
    // Each input tensor must have a producing kernel, or setup stops before any folding is tried.
    for (const int id : input.TensorIds()) {
        if (!catalog.GetTensorRecord(id).Producer<GPUNeuralNetworkKernel>())
            Raise(ErrorCode::GpuKernelNotSet, "Couldn't find kernel producing ", InputName(0));
    }

    const auto tryFold = [&](GPUNeuralNetworkKernel& producer) {
        // Returning false leaves the producer as it was, so that the second callback supplies a
        // kernel instead.
        if (!producer.SupportsOutputScaling())
            return false;
        // The factor is multiplied in because the producer may already scale: 0.5 with a keep of
        // 0.8 gives 0.4.
        producer.SetOutputScalingFactor(producer.GetOutputScalingFactor() * record.keep);
        return true;
    };
    SquashOrAppend(network, input, tryFold, [&] {
        KernelPtr kernel = ActivationImageKernel::Create(network.GetContext(), input.PaddedDim(), {});
        kernel->SetOutputScalingFactor(record.keep);
        return kernel;
    });
}

} // namespace DnnRuntime
