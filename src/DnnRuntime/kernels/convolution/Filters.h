// What the convolution, deconvolution and fully connected kernels share: a filter in weight slot 0, a bias in slot 1.
#pragma once

#include "DnnRuntime/kernels/WeightKernel.h"
#include "DnnRuntime/tensors/GpuWeights.h"

#include <algorithm>

namespace DnnRuntime {

constexpr size_t kFilterSlot = 0;
constexpr size_t kBiasSlot = 1;

// A filter image, in half if the weights or the network's storage are, and a float bias.
SlotList FilterAndBiasSlots(const GPUContext& context, const GpuWeights& filter);

// No bias gives zeros.
void FillBias(IGPUTensor& tensor, const GpuWeights* bias);

// A buffer that the GPU only reads.
template <typename T>
std::shared_ptr<IGPUTensor> CreateTable(const ContextPtr& context, const std::vector<T>& values)
{
    auto table = std::make_shared<GPUBufferTensorImpl<T>>(context, Dims{1, values.size(), 1},
                                                          CL_MEM_READ_ONLY | CL_MEM_HOST_WRITE_ONLY);
    std::copy(values.begin(), values.end(), table->ensureMappedPtr());
    table->unmapMemory(false);
    return table;
}

} // namespace DnnRuntime
