// Copies a block of an image into a smaller one. Dimensions are those of one batch element and not padded; the offsets
// say where the block starts along each of them.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

enum class CropVariant {
    Rgba,      // keeps all of at most four channels
    Aligned,   // the channel offset is a multiple of four
    Unaligned, // any other
};

class CropKernelBase : public GPUNeuralNetworkKernel {
protected:
    CropKernelBase(const ContextPtr& context, CropVariant variant, const Dims& inputDims, const Dims& outputDims,
                   Dims offsets);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    CropVariant m_Variant;
    Dims m_Offsets;
};

template <CropVariant Variant>
class CropKernelFor final : public CropKernelBase {
public:
    CropKernelFor(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims, const Dims& offsets)
        : CropKernelBase(context, Variant, inputDims, outputDims, offsets)
    {}
};

using CropRgbaKernel = CropKernelFor<CropVariant::Rgba>;
using CropKernel = CropKernelFor<CropVariant::Aligned>;
using CropUnalignedKernel = CropKernelFor<CropVariant::Unaligned>;

class CropKernelFactory {
public:
    explicit CropKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    KernelPtr Create(const Dims& inputDims, const Dims& outputDims, const Dims& offsets) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
