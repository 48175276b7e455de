/*
 * Compares a tensor with the dimensions, memory kind and scalar type that a slot expects, and
 * creates tensors to match. The Validate overrides differ in how strictly they compare dimensions
 * and in where the expected scalar type comes from. The activation slots ask a context for that
 * type: the tensor's own when validating, the one passed in when creating.
 */
#include "DnnRuntime/kernels/TensorSlots.h"

#include "DnnRuntime/platform/GPUContext.h"
#include "core/Error.h"

namespace DnnRuntime {
namespace {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Raise;

bool HasSameCount(const IGPUTensor& tensor, const Dims& dims)
{
    // Only the product counts: {2, 8} and {4, 4} both hold 16 elements and match.
    return DlSystem::DimSize(tensor.getDimensions()) == DlSystem::DimSize(dims);
}

cl_channel_type StorageTypeOf(const IGPUTensor& tensor)
{
    // The local shared_ptr keeps the context alive while its storage type is read.
    const std::shared_ptr<GPUContext> context = tensor.Context();
    if (!context)
        Raise(ErrorCode::GpuContextNotSet);
    return context->ActivationsStorageType();
}

} // namespace

void ITensorSlot::RequireDims(bool fits, const IGPUTensor& tensor, const Dims& dims)
{
    if (!fits)
        Raise(ErrorCode::GpuTensorDimsInvalid, "Tensor dimension mismatch: expected ", DlSystem::DimString(dims),
              " got ", DlSystem::DimString(tensor.getDimensions()));
}

void ITensorSlot::RequireType(const IGPUTensor& tensor, cl_channel_type scalarType) const
{
    if (tensor.MemoryType() != TensorType() || tensor.ScalarType() != scalarType)
        Raise(ErrorCode::TensorCastFailed, "Tensor type mismatch");
}

void ITensorSlot::ValidateExactly(const IGPUTensor& tensor, const Dims& dims, cl_channel_type scalarType) const
{
    // A {4, 4} tensor offered for {2, 8} fails here as an image but passes as a buffer.
    if (TensorType() == GpuTensorType::Image)
        RequireDims(tensor.getDimensions() == dims, tensor, dims);
    else if (!HasSameCount(tensor, dims))
        Raise(ErrorCode::GpuTensorDimsInvalid, "Buffer size mismatch");
    RequireType(tensor, scalarType);
}

std::shared_ptr<IGPUTensor> ITensorSlot::CreateTensor(const std::shared_ptr<GPUContext>& context, const Dims& dims,
                                                      HostAccessType access) const
{
    // Both virtual getters steer this factory, so a slot needs its own override only to construct
    // a particular class, as TensorSlot does.
    if (TensorType() == GpuTensorType::Buffer)
        return CreateBufferTensor(context, dims, ScalarType(*context), access);
    return CreateImageTensor(context, dims, ScalarType(*context), access);
}

void ActivationsNDSlot::Validate(const std::shared_ptr<IGPUTensor>& tensor, const Dims& dims) const
{
    // A half tensor is compared with half without asking its context, so only other tensors can
    // raise GpuContextNotSet here.
    ValidateExactly(*tensor, dims, tensor->isHalf() ? CL_HALF_FLOAT : StorageTypeOf(*tensor));
}

cl_channel_type ActivationsNDSlot::ScalarType(const GPUContext& context) const
{
    return context.ActivationsStorageType();
}

void Activations1DSlot::Validate(const std::shared_ptr<IGPUTensor>& tensor, const Dims& dims) const
{
    // This tests the requested dimensions. The base class then demands that the tensor's are
    // equal, so its rank is 1 as well.
    RequireDims(dims.size() == 1, *tensor, dims);
    ActivationsNDSlot::Validate(tensor, dims);
}

void FloatOrHalfImageSlot::Validate(const std::shared_ptr<IGPUTensor>& tensor, const Dims& dims) const
{
    // Only validation is wider than in the base class: a tensor created by this slot still gets
    // the context's storage type.
    ValidateExactly(*tensor, dims, tensor->isHalf() ? CL_HALF_FLOAT : CL_FLOAT);
}

void ActivationsBufferSlot::Validate(const std::shared_ptr<IGPUTensor>& tensor, const Dims& dims) const
{
    RequireDims(HasSameCount(*tensor, dims), *tensor, dims);
    // Half is no exception here, unlike in the image slots: under float storage a half buffer is
    // refused.
    RequireType(*tensor, StorageTypeOf(*tensor));
}

cl_channel_type ActivationsBufferSlot::ScalarType(const GPUContext& context) const
{
    return context.ActivationsStorageType();
}

void VariableSlot::Validate(const std::shared_ptr<IGPUTensor>& tensor, const Dims& dims) const
{
    // Even an image is matched by count alone, so {1, 4, 4} passes for {4, 4}.
    RequireDims(HasSameCount(*tensor, dims), *tensor, dims);
    RequireType(*tensor, m_ScalarType);
}

std::shared_ptr<ITensorSlot> ImageOf(cl_channel_type type)
{
    return std::make_shared<VariableSlot>(GpuTensorType::Image, type);
}

std::shared_ptr<ITensorSlot> BufferOf(cl_channel_type type)
{
    return std::make_shared<VariableSlot>(GpuTensorType::Buffer, type);
}

SlotList ActivationsSlotFor(const Dims& dims)
{
    return dims.size() < 2 ? createSlots<Activations1DSlot>() : createSlots<ActivationsNDSlot>();
}

} // namespace DnnRuntime
