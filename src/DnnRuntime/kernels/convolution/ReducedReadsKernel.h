// The horizontal reduced-reads convolutions: a work item computes a run of adjacent output columns, and reads the input
// pixels that they share only once. There is a general family, a depthwise one and one for three input channels.
#pragma once

#include "DnnRuntime/kernels/convolution/ConvolutionKernelBase.h"

namespace DnnRuntime {

class ConvolutionHorizontalReducedReadsKernel final : public ConvolutionKernelBase {
public:
    using ConvertWeights = ConvertStandardWeights;
    using ConvertWeightsHcw = ConvertHcwWeights;

    // Chooses the rule for the work sizes.
    enum class KernelVariant_t : uint32_t { General, FiveOutputs, SixOutputs, ChDim2, Window1x1 };

    // The float program that takes any convolution.
    static ConvolutionKernelPtr Create(const Arguments& arguments);

    ConvolutionHorizontalReducedReadsKernel(const Arguments& arguments, Program program, KernelVariant_t variant);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    cl::NDRange CalcDefaultLocalWorkDim() const override;

    KernelVariant_t m_Variant;
};

class ConvolutionHorizontalReducedReadsDepthwiseKernel final : public ConvolutionKernelBase {
public:
    using ConvertWeights = ConvertDepthwiseWeights;

    // One kernel covers all the groups. It takes the stride-1 program where that will do.
    ConvolutionHorizontalReducedReadsDepthwiseKernel(const Arguments& arguments, bool floatWeights);

private:
    cl::NDRange CalcDefaultLocalWorkDim() const override;
};

class ConvolutionRGBHorizontalReducedReadsKernel final : public ConvolutionKernelBase {
public:
    // With a single input slice the standard layout is one tap for each window position.
    using ConvertWeights = ConvertStandardWeights;

    ConvolutionRGBHorizontalReducedReadsKernel(const Arguments& arguments, bool floatWeights);

private:
    cl::NDRange CalcDefaultLocalWorkDim() const override;
};

// X(class name between ConvolutionHorizontalReducedReads and Kernel, variant, then the members of Program)
#define TAVRIN_REDUCED_READS_KERNELS(X)                                                                                \
    X(FP16, General, "reads_fp16", 4, kGroups | kFusing | kDilation)                                                   \
    X(Stride1, General, "reads_stride_1", 4, kFloatWeights | kGroups | kFusing | kOnlyStride1)                         \
    X(Stride1FP16, General, "reads_stride_1_fp16", 4, kGroups | kFusing | kOnlyStride1)                                \
    X(5Outputs, FiveOutputs, "reads_5_outputs", 5, kFloatWeights | kGroups | kFusing)                                  \
    X(5OutputsFP16, FiveOutputs, "reads_5_outputs_fp16", 5, kGroups | kFusing)                                         \
    X(5OutputsStride1, General, "reads_5_outputs_stride_1", 5, kFloatWeights | kGroups | kFusing | kOnlyStride1)       \
    X(5OutputsStride1FP16, General, "reads_5_outputs_stride_1_fp16", 5, kGroups | kFusing | kOnlyStride1)              \
    X(6Outputs, SixOutputs, "reads_6_outputs", 6, kFloatWeights | kGroups)                                             \
    X(ChDim2, ChDim2, "ch_dim_2", 4, kFloatWeights | kFusing | kOnlyStride1)                                           \
    X(1x1, Window1x1, "reads_1x1", 4, kFloatWeights | kGroups | kFusing)                                               \
    X(1x1FP16, Window1x1, "reads_1x1_fp16", 4, kGroups | kFusing)                                                      \
    X(HcwFP16, General, "reads_hcw_fp16", 4, kGroups | kFusing | kDilation, WeightLayout::Hcw)

#define TAVRIN_DECLARE_KERNEL(Name, variant, suffix, ...)                                                              \
    TAVRIN_CONVOLUTION_KERNEL(ConvolutionHorizontalReducedReads##Name##Kernel,                                         \
                              ConvolutionHorizontalReducedReadsKernel,                                                 \
                              ConvolutionKernelBase::Program{"convolution_horizontal_reduced_" suffix, __VA_ARGS__},   \
                              ConvolutionHorizontalReducedReadsKernel::KernelVariant_t::variant);
TAVRIN_REDUCED_READS_KERNELS(TAVRIN_DECLARE_KERNEL)
#undef TAVRIN_DECLARE_KERNEL

TAVRIN_CONVOLUTION_KERNEL(ConvolutionHorizontalReducedReadsDepthwiseFP32Kernel,
                          ConvolutionHorizontalReducedReadsDepthwiseKernel, true);
TAVRIN_CONVOLUTION_KERNEL(ConvolutionHorizontalReducedReadsDepthwiseFP16Kernel,
                          ConvolutionHorizontalReducedReadsDepthwiseKernel, false);
TAVRIN_CONVOLUTION_KERNEL(ConvolutionRGBHorizontalReducedReadsFP32Kernel, ConvolutionRGBHorizontalReducedReadsKernel,
                          true);
TAVRIN_CONVOLUTION_KERNEL(ConvolutionRGBHorizontalReducedReadsFP16Kernel, ConvolutionRGBHorizontalReducedReadsKernel,
                          false);

} // namespace DnnRuntime
