// The base of the convolution kernels. One kernel computes one group of output channels for one batch element. The
// programs differ in which runs of arguments they take, and the base sets those that a program's features call for.
#pragma once

#include "DnnRuntime/kernels/convolution/Filters.h"
#include "DnnRuntime/kernels/convolution/RearrangeWeightsKernel.h"

namespace DnnRuntime {

enum ConvolutionFeature : unsigned {
    kFloatWeights = 1U << 0, // bias and fused parameters are floats, and so is the filter if the layer's is
    kGroups = 1U << 1,
    kActivation = 1U << 2,
    kPreluAndBatchNorm = 1U << 3,
    kDilation = 1U << 4,
    kOnlyStride1 = 1U << 5, // horizontally, and without dilation
    kFusing = kActivation | kPreluAndBatchNorm,
};

class ConvolutionKernelBase : public WeightKernel {
public:
    class Config;

    // What every class's Create takes.
    struct Arguments {
        ContextPtr context;
        DlSystem::ConvParms parms;
        size_t groupIndex = 0;
        Dims inputDims; // (height, width, channels), without padding of any kind
        Dims outputDims;
        WeightsPtr weights;
        WeightsPtr bias;           // may be null
        bool createWeights = true; // otherwise the caller attaches those of another kernel
    };

    struct Program {
        std::string name;
        size_t columns; // of the output, for each work item
        unsigned features;
        WeightLayout layout = WeightLayout::Standard; // the two HCW layouts go with an input in HCW order
    };

    Dims GetWeightDim(size_t slot) const final { return slot == kBiasSlot ? GetBiasDim() : m_WeightDim; }
    Dims GetBiasDim() const { return {1, m_OutputDim[2], 1}; }
    size_t GetColDivisor() const { return m_Program.columns; }

    bool SupportsActivationFunctions() const final { return Has(kActivation); }
    bool SupportsPreluAndBatchNorm() const final { return Has(kPreluAndBatchNorm); }
    bool UsingPreluOrBatchnorm() const final { return m_Scales != nullptr; }
    void SetPreluParameter(const GpuWeights& slopes) final;
    void SetBatchNormParameters(const GpuWeights& scales, const GpuWeights& shifts) final;
    bool GroupsAreUsed() const final { return m_Parms.groups > 1; }

    bool NeedsHcwImageArrangement() const final;

    // Only the programs that read the HCW order can write it.
    void SetOutputInHcw(bool inHcw, short paddingX) final;

protected:
    ConvolutionKernelBase(const Arguments& arguments, Program program);

    void SetupKernelArguments(cl::Kernel& kernel) override;
    virtual cl::NDRange CalcDefaultLocalWorkDim() const = 0;

    // The arguments that say where the windows lie: paddings and strides.
    virtual void AddPlacement(ArgumentSetter& arguments) const;

    // The output positions that the range covers, those past the last column included.
    size_t CoveredPixels() const { return m_GlobalKernelDim[1] * m_GlobalKernelDim[2] * m_Program.columns; }

    // The local size for (slices, blocks of columns, rows), with at most `maxSlices` along the first axis.
    cl::NDRange LocalRangeUpTo(size_t maxSlices) const;

    // The same, except that the VELM series has a rule of its own.
    cl::NDRange LocalRangeForTier(size_t maxSlices) const;

    // The local size along the slices should leave a work group for each of these.
    size_t NumComputeUnits() const { return m_Context->IsDeviceTierVELM() ? 2 : 4; }

    // Without the paddings when they are reflected, which a kernel in front of this one does.
    DlSystem::ConvParms m_Parms;

private:
    bool Has(ConvolutionFeature feature) const { return (m_Program.features & feature) != 0; }
    std::shared_ptr<IGPUTensor> CreateChannelParameters(const GpuWeights& values) const;

    Program m_Program;
    Dims m_WeightDim;
    size_t m_GroupIndex;
    size_t m_OutputWidth; // without the padding of an output in HCW order
    bool m_OutputInHcw = false;
    std::shared_ptr<IGPUTensor> m_Scales;
    std::shared_ptr<IGPUTensor> m_Shifts;
};

using ConvolutionKernelPtr = std::shared_ptr<ConvolutionKernelBase>;

inline bool IsDilated(const DlSystem::ConvParms& parms)
{
    return parms.dilation_x > 1 || parms.dilation_y > 1;
}

inline bool IsWindow1x1(const DlSystem::ConvParms& parms)
{
    return parms.kernel_size == 1 && parms.GetSizeY() == 1;
}

// Half programs are named after their float twins.
inline ConvolutionKernelBase::Program InPrecision(ConvolutionKernelBase::Program program, bool floatWeights)
{
    if (floatWeights)
        program.features |= kFloatWeights;
    else
        program.name += "_fp16";
    return program;
}

// Gives one program of a family a class name of its own. The rest goes to the family's constructor.
#define TAVRIN_CONVOLUTION_KERNEL(Class, Family, ...)                                                                  \
    struct Class {                                                                                                     \
        static ConvolutionKernelPtr Create(const ConvolutionKernelBase::Arguments& arguments)                          \
        {                                                                                                              \
            return std::make_shared<Family>(arguments, __VA_ARGS__);                                                   \
        }                                                                                                              \
    }

} // namespace DnnRuntime
