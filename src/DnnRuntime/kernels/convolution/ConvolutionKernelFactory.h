// Chooses the convolution kernel that suits a layer's geometry, the device and the precision.
#pragma once

#include "DnnRuntime/kernels/convolution/ConvolutionKernelBase.h"

namespace DlSystem::LayerDescriptor {
class Convolutional;
}

namespace DnnRuntime {

class ConvolutionKernelBase::Config {
public:
    enum class KernelVariant : uint32_t {
        General,
        Depthwise,
        Rgb,
        Window1x1,
        ChDim2,
        FiveOutputs,
        FiveOutputsStride1,
        Stride1, // never chosen by the factory
        Hcw,     // nor is this
        LoadConstant,
        DrivenByConstants,
    };

    Config(KernelVariant variant, size_t numGroups, bool fp32)
        : m_NumGroups(numGroups), m_Variant(variant), m_Fp32(fp32)
    {}

    KernelVariant Variant() const { return m_Variant; }
    bool NeedsHcwImageArrangement() const
    {
        return m_Variant == KernelVariant::Hcw || m_Variant == KernelVariant::LoadConstant;
    }

    // How many kernels a batch element takes.
    size_t NumGroups() const { return m_Variant == KernelVariant::Depthwise ? 1 : m_NumGroups; }

    ConvolutionKernelPtr CreateKernel(const Arguments& arguments) const;

private:
    size_t m_NumGroups;
    KernelVariant m_Variant;
    bool m_Fp32;
};

class ConvolutionKernelFactory {
public:
    explicit ConvolutionKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    // `inputDims` are (height, width, channels).
    ConvolutionKernelBase::Config GetVariant(const DlSystem::LayerDescriptor::Convolutional& layer,
                                             const Dims& inputDims, bool halfWeights) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
