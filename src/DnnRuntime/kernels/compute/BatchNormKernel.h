// A scale and a bias for each channel, applied on their own where they could not be fused into their producer.
#pragma once

#include "DnnRuntime/kernels/WeightKernel.h"

namespace DnnRuntime {

// The weights of every batch-norm kernel: an activation image of scales and a float buffer of biases.
class ScaleAndBiasKernel : public WeightKernel {
public:
    Dims GetWeightDim(size_t) const final { return m_WeightDim; }

protected:
    ScaleAndBiasKernel(const ContextPtr& context, const std::string& name, SlotList inputSlots, SlotList outputSlots,
                       const Dims& dims);

    static SlotList ScaleAndBiasSlots() { return createSlots<ActivationsNDSlot, BufferSlot<float>>(); }

    // Creates both weight tensors, with zeros in their padding channels.
    void LoadWeights(const GpuWeights& scale, const GpuWeights& bias, float scaleFactor = 1.0f);

private:
    void LoadWeight(size_t slot, const GpuWeights& weights, float factor);

    Dims m_WeightDim;
};

// From one activation image to another of the same shape.
class BatchNormKernelBase : public ScaleAndBiasKernel {
protected:
    BatchNormKernelBase(const ContextPtr& context, const std::string& name, const Dims& dims);
};

// Without `fillWeights`, the factories read no weights and leave the two tensors for the caller to set.
class BatchNormKernel final : public BatchNormKernelBase {
public:
    static std::shared_ptr<BatchNormKernel> Create(const ContextPtr& context, const Dims& dims, const WeightsPtr& scale,
                                                   const WeightsPtr& bias, bool fillWeights);

    BatchNormKernel(const ContextPtr& context, const Dims& dims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// Divides each position by the root mean square of its own channels. The input's padding must be zero.
class InstanceNormRMSNonSpatialKernel final : public BatchNormKernelBase {
public:
    static std::shared_ptr<InstanceNormRMSNonSpatialKernel> Create(const ContextPtr& context, const Dims& dims,
                                                                   const WeightsPtr& gamma, const WeightsPtr& beta,
                                                                   bool fillWeights);

    InstanceNormRMSNonSpatialKernel(const ContextPtr& context, const Dims& dims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

} // namespace DnnRuntime
