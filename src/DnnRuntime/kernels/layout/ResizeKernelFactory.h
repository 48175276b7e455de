// Chooses the resize filter that a record asks for.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/ShapeLayers.h"

namespace DnnRuntime {

class ResizeKernelFactory {
public:
    explicit ResizeKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    KernelPtr Create(const DlSystem::LayerDescriptor::Scaling& record, const Dims& inputDims,
                     const Dims& outputDims) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
