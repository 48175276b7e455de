// A slot is one input, output or weight position of a kernel: it checks the tensor put there, and can make one.
#pragma once

#include "DnnRuntime/tensors/GPUBufferTensor.h"
#include "DnnRuntime/tensors/GPUImageTensor.h"

#include <memory>
#include <tuple>
#include <vector>

namespace DnnRuntime {

// Slots keep nothing of a network, so any number of kernels and threads may share one.
class ITensorSlot {
public:
    // Raises GpuTensorDimsInvalid or, after that, TensorCastFailed.
    virtual void Validate(const std::shared_ptr<IGPUTensor>& tensor, const DlSystem::Dims& dims) const = 0;

    // The host writes an input and reads an output.
    std::shared_ptr<IGPUTensor> CreateInputTensor(const std::shared_ptr<GPUContext>& context,
                                                  const DlSystem::Dims& dims) const
    {
        return CreateTensor(context, dims, HostAccessType::Write);
    }
    std::shared_ptr<IGPUTensor> CreateOutputTensor(const std::shared_ptr<GPUContext>& context,
                                                   const DlSystem::Dims& dims) const
    {
        return CreateTensor(context, dims, HostAccessType::Read);
    }

    virtual GpuTensorType TensorType() const = 0;
    virtual cl_channel_type ScalarType(const GPUContext& context) const = 0;

    virtual ~ITensorSlot() = default;

protected:
    static void RequireDims(bool fits, const IGPUTensor& tensor, const DlSystem::Dims& dims);
    void RequireType(const IGPUTensor& tensor, cl_channel_type scalarType) const;

    // The check of a slot with one exact tensor class: a buffer by its element count, an image by its dimensions.
    void ValidateExactly(const IGPUTensor& tensor, const DlSystem::Dims& dims, cl_channel_type scalarType) const;

private:
    virtual std::shared_ptr<IGPUTensor> CreateTensor(const std::shared_ptr<GPUContext>& context,
                                                     const DlSystem::Dims& dims, HostAccessType access) const;
};

using SlotList = std::vector<std::shared_ptr<ITensorSlot>>;

// An image of exactly the dimensions, in the network's storage type or in half.
class ActivationsNDSlot : public ITensorSlot {
public:
    void Validate(const std::shared_ptr<IGPUTensor>& tensor, const DlSystem::Dims& dims) const override;
    GpuTensorType TensorType() const final { return GpuTensorType::Image; }
    cl_channel_type ScalarType(const GPUContext& context) const final;
};

// The same, of rank 1.
class Activations1DSlot final : public ActivationsNDSlot {
public:
    void Validate(const std::shared_ptr<IGPUTensor>& tensor, const DlSystem::Dims& dims) const override;
};

// Of any rank, and also a float image under half storage.
class FloatOrHalfImageSlot final : public ActivationsNDSlot {
public:
    void Validate(const std::shared_ptr<IGPUTensor>& tensor, const DlSystem::Dims& dims) const override;
};

// A buffer of as many elements, in the network's storage type.
class ActivationsBufferSlot final : public ITensorSlot {
public:
    void Validate(const std::shared_ptr<IGPUTensor>& tensor, const DlSystem::Dims& dims) const override;
    GpuTensorType TensorType() const override { return GpuTensorType::Buffer; }
    cl_channel_type ScalarType(const GPUContext& context) const override;
};

// A tensor of as many elements, whose kind the kernel chooses when it is constructed.
class VariableSlot final : public ITensorSlot {
public:
    explicit VariableSlot(GpuTensorType memoryType = GpuTensorType::Image, cl_channel_type scalarType = CL_FLOAT)
        : m_ScalarType(scalarType), m_MemoryType(memoryType)
    {}

    void SetScalarType(cl_channel_type type) { m_ScalarType = type; }
    void SetMemoryType(GpuTensorType type) { m_MemoryType = type; }

    void Validate(const std::shared_ptr<IGPUTensor>& tensor, const DlSystem::Dims& dims) const override;
    GpuTensorType TensorType() const override { return m_MemoryType; }
    cl_channel_type ScalarType(const GPUContext&) const override { return m_ScalarType; }

private:
    cl_channel_type m_ScalarType;
    GpuTensorType m_MemoryType;
};

// Exactly the tensor class `Tensor`.
template <typename Tensor>
class TensorSlot final : public ITensorSlot {
public:
    void Validate(const std::shared_ptr<IGPUTensor>& tensor, const DlSystem::Dims& dims) const override
    {
        ValidateExactly(*tensor, dims, Tensor::kScalarType);
    }
    GpuTensorType TensorType() const override { return Tensor::kMemoryType; }
    cl_channel_type ScalarType(const GPUContext&) const override { return Tensor::kScalarType; }

private:
    std::shared_ptr<IGPUTensor> CreateTensor(const std::shared_ptr<GPUContext>& context, const DlSystem::Dims& dims,
                                             HostAccessType access) const override
    {
        return std::make_shared<Tensor>(context, dims, getAllocFlags(access));
    }
};

template <typename Element>
using BufferSlot = TensorSlot<GPUBufferTensorImpl<Element>>;

template <typename Element>
using ImageSlot = TensorSlot<GPUImageTensorImpl<Element>>;

template <typename Slot>
std::shared_ptr<ITensorSlot> createSlot()
{
    return std::make_shared<Slot>();
}

template <typename... Slots>
SlotList createSlots(const std::tuple<Slots...>& = {})
{
    return {createSlot<Slots>()...};
}

// Variable slots, for lists such as {ImageOf(inputType), BufferOf(CL_SIGNED_INT32)}.
std::shared_ptr<ITensorSlot> ImageOf(cl_channel_type type);
std::shared_ptr<ITensorSlot> BufferOf(cl_channel_type type);

// One activation image: a vector if `dims` has fewer than two entries.
SlotList ActivationsSlotFor(const DlSystem::Dims& dims);

} // namespace DnnRuntime
