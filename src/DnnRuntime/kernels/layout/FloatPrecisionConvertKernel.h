// Conversions between float and half storage that keep a tensor's shape, for buffers and for images.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

// One work item for each element of a buffer, or each pixel of an image. The dimensions are those of the storage.
class FloatPrecisionConvertKernel : public GPUNeuralNetworkKernel {
protected:
    FloatPrecisionConvertKernel(const ContextPtr& context, const char* name, const Dims& dims, SlotList inputSlots,
                                SlotList outputSlots);

    // For dimensions of rank 2 or 3.
    static void RequireWholePixels(const Dims& dims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;
};

template <typename From, typename To>
class FloatPrecisionConvertBufferKernel final : public FloatPrecisionConvertKernel {
public:
    FloatPrecisionConvertBufferKernel(const ContextPtr& context, const Dims& dims)
        : FloatPrecisionConvertKernel(context,
                                      std::is_same_v<From, float> ? "float_to_half_buffer" : "half_to_float_buffer",
                                      dims, createSlots<BufferSlot<From>>(), createSlots<BufferSlot<To>>())
    {}
};

template <typename From, typename To, bool Is2D>
class FloatPrecisionConvertImageKernel final : public FloatPrecisionConvertKernel {
public:
    FloatPrecisionConvertImageKernel(const ContextPtr& context, const Dims& dims)
        : FloatPrecisionConvertKernel(context, "float_precision_convert_image", dims, createSlots<ImageSlot<From>>(),
                                      createSlots<ImageSlot<To>>())
    {
        if constexpr (Is2D)
            RequireWholePixels(dims);
    }
};

using FloatToHalfBufferKernel = FloatPrecisionConvertBufferKernel<float, half>;
using HalfToFloatBufferKernel = FloatPrecisionConvertBufferKernel<half, float>;
using Float2HalfImage1DKernel = FloatPrecisionConvertImageKernel<float, half, false>;
using Float2HalfImage2DKernel = FloatPrecisionConvertImageKernel<float, half, true>;
using Half2FloatImage1DKernel = FloatPrecisionConvertImageKernel<half, float, false>;
using Half2FloatImage2DKernel = FloatPrecisionConvertImageKernel<half, float, true>;

} // namespace DnnRuntime
