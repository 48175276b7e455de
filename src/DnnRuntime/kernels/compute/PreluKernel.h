// A rectifier with a slope for each channel, applied on its own where it could not be fused into its producer.
#pragma once

#include "DnnRuntime/kernels/WeightKernel.h"

namespace DnnRuntime {

class PreluKernel : public WeightKernel {
public:
    // Without `createWeights` the caller attaches the slopes of another kernel.
    static std::shared_ptr<PreluKernel> Create(const ContextPtr& context, const Dims& dims, const GpuWeights& slopes,
                                               bool createWeights);

    Dims GetWeightDim(size_t) const final { return {m_InputDim.back()}; }
    bool SupportsOutputScaling() const final { return true; }

protected:
    PreluKernel(const ContextPtr& context, const Dims& dims, const SlotList& inOutSlots);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;
};

template <typename Slot>
class PreluKernelFor final : public PreluKernel {
public:
    PreluKernelFor(const ContextPtr& context, const Dims& dims) : PreluKernel(context, dims, createSlots<Slot>()) {}
};

using Prelu1DKernel = PreluKernelFor<Activations1DSlot>;
using Prelu2DKernel = PreluKernelFor<ActivationsNDSlot>;

} // namespace DnnRuntime
