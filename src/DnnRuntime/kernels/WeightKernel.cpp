/*
 * Keeps one tensor for each weight slot, beside the inputs and outputs of the base class. A tensor
 * gets there by being created in place, set after validation or shared from another kernel, and
 * ownership is shared in each case. Derived kernels fetch their arguments through Weight, so the
 * slots they use must be filled by then.
 */
#include "DnnRuntime/kernels/WeightKernel.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/GpuWeights.h"

namespace DnnRuntime {

// m_WeightSlots is declared before m_Weights and so is initialised first. With the members
// swapped, m_Weights would take its size from a list not yet constructed.
WeightKernel::WeightKernel(std::shared_ptr<GPUContext> context, std::string name, SlotList inputSlots,
                           SlotList outputSlots, SlotList weightSlots)
    : GPUNeuralNetworkKernel(std::move(context), std::move(name), std::move(inputSlots), std::move(outputSlots)),
      m_WeightSlots(std::move(weightSlots)), m_Weights(m_WeightSlots.size())
{}

void WeightKernel::RequireWeightSlot(size_t slot) const
{
    if (slot >= m_Weights.size())
        Raise(ErrorCode::GpuBufferNotFound, "Kernel ", GetName(), " accepts only  ", m_Weights.size(),
              " weight tensors");
}

std::shared_ptr<IGPUTensor> WeightKernel::CreateWeightTensor(size_t slot)
{
    if (slot >= m_Weights.size())
        Raise(ErrorCode::GpuBufferNotFound, "Cannot create weight tensor ", slot, " of kernel ", GetName(),
              " which accepts only ", m_Weights.size(), " weight tensors");
    // Replaces what the slot held. Kernels that already share the old tensor keep it.
    return m_Weights[slot] = m_WeightSlots[slot]->CreateInputTensor(m_Context, GetWeightDim(slot));
}

void WeightKernel::SetWeightTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot)
{
    if (!tensor)
        Raise(ErrorCode::GpuBufferNotFound);
    RequireWeightSlot(slot);
    // Validation comes before the move, so a refused tensor leaves the slot as it was.
    m_WeightSlots[slot]->Validate(tensor, GetWeightDim(slot));
    m_Weights[slot] = std::move(tensor);
}

std::shared_ptr<IGPUTensor> WeightKernel::GetWeightTensor(size_t slot) const
{
    RequireWeightSlot(slot);
    return m_Weights[slot];
}

void WeightKernel::ShareWeightsOf(const WeightKernel& other)
{
    // Empty slots of `other` leave this kernel's tensors in place. If one tensor is refused, those
    // before it have already been taken.
    for (size_t slot = 0; slot < other.m_Weights.size(); ++slot) {
        if (other.m_Weights[slot])
            SetWeightTensor(other.m_Weights[slot], slot);
    }
}

IGPUTensor& WeightKernel::Weight(size_t slot) const
{
    if (!GetWeightTensor(slot))
        Raise(ErrorCode::GpuBufferNotFound);
    return *m_Weights[slot];
}

void WeightKernel::LoadWeightImage(size_t slot, const GpuWeights& values, const Dims& dims)
{
    const std::vector<float> floats = values.ToFloats();
    CpuFloatTensor host(dims);
    // The test for empty must come first, as it guards the remainder against a zero divisor. Four
    // values fill 12 elements three times over; five raise.
    if (floats.empty() || host.getSize() % floats.size() != 0)
        Raise(ErrorCode::GpuTensorDimsInvalid, floats.size(), " values cannot fill ", DlSystem::DimString(dims));
    for (size_t i = 0; i < host.getSize(); ++i)
        host.data()[i] = floats[i % floats.size()];

    const std::shared_ptr<IGPUTensor> image = CreateWeightTensor(slot);
    // Zeroing must precede the copy, or it would erase the values.
    image->zeroInit();
    image->copyFrom(&host);
}

void WeightKernel::UnmapTensors(bool remapLater)
{
    GPUNeuralNetworkKernel::UnmapTensors(remapLater);
    for (const auto& weights : m_Weights) {
        if (weights)
            weights->unmapMemory(false);
    }
}

} // namespace DnnRuntime
