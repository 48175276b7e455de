/*
 * Runs float and half conversions whose input and output share one shape, taking the work range
 * from the bound output tensor.
 */
#include "DnnRuntime/kernels/layout/FloatPrecisionConvertKernel.h"

namespace DnnRuntime {

FloatPrecisionConvertKernel::FloatPrecisionConvertKernel(const ContextPtr& context, const char* name, const Dims& dims,
                                                         SlotList inputSlots, SlotList outputSlots)
    : GPUNeuralNetworkKernel(context, name, std::move(inputSlots), std::move(outputSlots))
{
    m_InputDim = m_OutputDim = dims;
}

void FloatPrecisionConvertKernel::RequireWholePixels(const Dims& dims)
{
    if (dims.size() != 2 && dims.size() != 3)
        Raise(ErrorCode::GpuLayerParamInvalid, "A 2D image cannot have rank ", dims.size());
    // A row is the product of all dimensions but the first: (10, 6, 2) has 12 values, or three
    // whole pixels, while (10, 3, 2) has 6 and is refused.
    const size_t row = DlSystem::NativeSize(dims, dims.size() - 1);
    if (row == 0 || row % kChannelsPerPixel != 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Width x Depth must be a divisible by 4.");
}

void FloatPrecisionConvertKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    SetArguments(kernel, Input(0), Output(0));
    CoverPixels(Output(0));
}

} // namespace DnnRuntime
