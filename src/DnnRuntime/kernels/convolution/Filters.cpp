/*
 * Picks the storage of a filter and fills in its bias; a half-precision filter gets a half image
 * even where the context stores activations in another type.
 */
#include "DnnRuntime/kernels/convolution/Filters.h"

namespace DnnRuntime {

SlotList FilterAndBiasSlots(const GPUContext& context, const GpuWeights& filter)
{
    const bool half = filter.precision() == DlSystem::Precision::Float16;
    return {ImageOf(half ? CL_HALF_FLOAT : context.ActivationsStorageType()), createSlot<BufferSlot<float>>()};
}

void FillBias(IGPUTensor& tensor, const GpuWeights* bias)
{
    if (bias)
        tensor.copyFrom(*bias, nullptr);
    else
        tensor.zeroInit();
    tensor.unmapMemory(false);
}

} // namespace DnnRuntime
