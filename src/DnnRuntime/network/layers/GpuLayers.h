// One class for each layer type that runs on the GPU, and all that its Setup needs.
#pragma once

#include "DnnRuntime/network/NeuralNetworkGpu.h"
#include "DnnRuntime/network/layers/GpuLayer.h"
#include "DnnRuntime/tensors/GpuWeights.h"
#include "Infrastructure/Logging/Log.h"
#include "core/network/Layers.h"

namespace DnnRuntime {

namespace LayerDescriptor = DlSystem::LayerDescriptor;

#define TAVRIN_DECLARE_LAYER(Add, Record, Layer)                                                                       \
    class Layer : public GpuLayer {                                                                                    \
    public:                                                                                                            \
        using GpuLayer::GpuLayer;                                                                                      \
        void Setup(NeuralNetworkGpu& network, const LayerDescriptor::Record& record);                                  \
    };
TAVRIN_PLAIN_GPU_LAYERS(TAVRIN_DECLARE_LAYER)
#undef TAVRIN_DECLARE_LAYER

class GpuInputLayer : public GpuLayer {
public:
    using ColorSpace = DlSystem::InputParams::ColorSpace;

    using GpuLayer::GpuLayer;
    void Setup(NeuralNetworkGpu& network, const LayerDescriptor::Input& record);

    // Returns the buffer that the host fills. The kernels that turn it into the images of buffer `name` go to the
    // front of the sequence, and replace the contents of `kernels`.
    static std::shared_ptr<GPUBufferTensor> SetupInput(NeuralNetworkGpu& network, const std::string& name,
                                                       ColorSpace inputColorSpace, ColorSpace outputColorSpace,
                                                       const Dims& dims, cl_channel_type scalarType,
                                                       KernelList& kernels);
};

} // namespace DnnRuntime
