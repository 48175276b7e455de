// Matrix times vector, for one input of a fully connected layer. Input 1, if attached, is the result for the earlier
// inputs, and is added.
//
// `inputDims` say how the vector is laid out: one position after another, each padded to whole pixels. A vector without
// padding inside it is a single position.
#pragma once

#include "DnnRuntime/kernels/convolution/Filters.h"

namespace DlSystem::LayerDescriptor {
class FullyConnected;
}

namespace DnnRuntime {

class FullyConnectedKernelBase : public WeightKernel {
public:
    Dims GetInputDim(size_t slot) const final { return slot == 1 ? m_OutputDim : m_InputDim; }
    Dims GetWeightDim(size_t slot) const final { return slot == kBiasSlot ? m_OutputDim : m_FilterDim; }
    bool SupportsActivationFunctions() const final { return true; }
    bool SupportsOutputScaling() const final { return true; }

protected:
    FullyConnectedKernelBase(const ContextPtr& context, std::string name, const Dims& inputDims, size_t numOutputs,
                             const GpuWeights& weights);

    // Without a bias its slot stays empty.
    void CreateWeights(const GpuWeights& weights, WeightTransform& transform, const GpuWeights* bias);

    // The program has a local argument of `scratchItems` floats, unless that is 0.
    void SetCommonArguments(cl::Kernel& kernel, size_t scratchItems);

    Dims m_FilterDim;
};

// The filter has a row for each output.
class FullyConnectedWtxKernel final : public FullyConnectedKernelBase {
public:
    FullyConnectedWtxKernel(const ContextPtr& context, const Dims& inputDims, size_t numOutputs,
                            const GpuWeights& weights, const GpuWeights* bias, bool createWeights);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// The filter has a row for each input, for layers with more outputs than an image has rows.
class FullyConnectedXwKernel final : public FullyConnectedKernelBase {
public:
    FullyConnectedXwKernel(const ContextPtr& context, const Dims& inputDims, size_t numOutputs,
                           const GpuWeights& weights, const GpuWeights* bias, bool createWeights);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

class FullyConnectedKernelFactory {
public:
    explicit FullyConnectedKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    // The kernel for the layer's last input adds the bias.
    std::shared_ptr<WeightKernel> Create(const DlSystem::LayerDescriptor::FullyConnected& layer,
                                         const Dims& paddedInputDims, const Dims& inputDims, const Dims& outputDims,
                                         size_t weightIndex, bool createWeights) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
