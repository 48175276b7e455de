// The base of kernels that read constant parameters from tensors of their own, which several kernels may share.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

using WeightsPtr = std::shared_ptr<GpuWeights>;

class WeightKernel : public GPUNeuralNetworkKernel {
public:
    const SlotList& WeightSlots() const { return m_WeightSlots; }
    virtual Dims GetWeightDim(size_t slot) const = 0;

    // The new tensor is for the caller to fill.
    std::shared_ptr<IGPUTensor> CreateWeightTensor(size_t slot);
    void SetWeightTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot);

    // Null while the slot is empty.
    std::shared_ptr<IGPUTensor> GetWeightTensor(size_t slot) const;

    // Takes every weight tensor that `other` has.
    void ShareWeightsOf(const WeightKernel& other);

    // Also hands the weights to the GPU, for good.
    void UnmapTensors(bool remapLater) override;

protected:
    WeightKernel(std::shared_ptr<GPUContext> context, std::string name, SlotList inputSlots, SlotList outputSlots,
                 SlotList weightSlots);

    // For SetArguments. Raises GpuBufferNotFound for an empty slot.
    IGPUTensor& Weight(size_t slot) const;

    // Creates the slot's image, folded or not, as a tensor of the unpadded `dims` with zeros in its padding channels.
    // The values are repeated until it is full.
    void LoadWeightImage(size_t slot, const GpuWeights& values, const Dims& dims);

private:
    void RequireWeightSlot(size_t slot) const;

    SlotList m_WeightSlots;
    std::vector<std::shared_ptr<IGPUTensor>> m_Weights;
};

} // namespace DnnRuntime
