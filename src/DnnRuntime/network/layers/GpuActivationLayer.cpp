/*
 * Sets up an activation, either by folding it into the kernel that produces its input or as an
 * image kernel of its own. SquashOrAppend is given both ways: trySquash, which reports whether the
 * producer took the activation, and a function that creates the separate kernel.
 */
#include "DnnRuntime/kernels/compute/ActivationKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"

namespace DnnRuntime {

void GpuActivationLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Neuron& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    GpuBufferRecord input = StoredInput(catalog, 0);
    if (input.Arrangement() != DataArrangement::FEATURE)
        input = RequireInput(catalog, 0, DataArrangement::NHWC_IMAGE_MULTIROW);

    // A producer with a factor of 0.5 would compute 0.5 * f(x), but this layer needs f(0.5 * x). A
    // producer has room for one function, so a second activation cannot be squashed onto the same
    // one.
    const auto trySquash = [&](GPUNeuralNetworkKernel& producer) {
        // A kernel scales after it activates, so an activation cannot follow a factor.
        if (!producer.SupportsActivationFunctions() || producer.HasActivationFunction() ||
            producer.GetOutputScalingFactor() != 1.0f ||
            record.activation.type == DlSystem::ActivationFunction::ActFunc::Reserved)
            return false;
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Squashing activation %s onto previous kernel %s", GetName().c_str(),
                  producer.GetName().c_str());
        producer.SetActivationFunction(record.activation);
        return true;
    };
    SquashOrAppend(network, input, trySquash, [&] {
        KernelPtr kernel = ActivationImageKernel::Create(network.GetContext(), input.PaddedDim(), record.activation);
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Setup: Adding standalone activation kernel %s to layer %s",
                  kernel->GetName().c_str(), GetName().c_str());
        return kernel;
    });
}

} // namespace DnnRuntime
