// Transposed convolutions, whose window, stride and padding must be the same in both directions. A layer's filter is in
// the order (window row, window column, input channel, output channel of the group).
#pragma once

#include "DnnRuntime/kernels/convolution/Filters.h"
#include "core/network/WindowParms.h"

namespace DlSystem::LayerDescriptor {
class Deconvolution;
}

namespace DnnRuntime {

class DeconvolutionKernelBase : public WeightKernel {
public:
    // What every class's constructor takes.
    struct Arguments {
        ContextPtr context;
        DlSystem::ConvParms parms;
        Dims inputDims; // (height, width, channels), not padded
        Dims outputDims;
        WeightsPtr weights;
        WeightsPtr bias;           // may be null
        bool createWeights = true; // otherwise the caller attaches those of another kernel
    };

    Dims GetWeightDim(size_t slot) const final { return slot == kBiasSlot ? Dims{1, m_OutputDim[2], 1} : m_FilterDim; }
    const DlSystem::ConvParms& GetConvParms() const { return m_Parms; }

protected:
    DeconvolutionKernelBase(const Arguments& arguments, std::string name);

    void SetFilter(const Arguments& arguments, Dims filterDim, WeightTransform& transform);

    // The runs of arguments that the programs call FILTER_PARAMETERS and EXTENT_PARAMETERS.
    ArgumentSetter SetFilterArguments(cl::Kernel& kernel);
    std::tuple<cl_short, cl_short, cl_short> ExtentArguments() const;

    DlSystem::ConvParms m_Parms;
    size_t m_Size;
    size_t m_Stride;

private:
    Dims m_FilterDim;
};

// The filter has a row for each pair of an output slice and an input slice. For each window position it holds four
// pixels, one for each output channel.
class DeconvolutionNoGroupsKernel final : public DeconvolutionKernelBase {
public:
    explicit DeconvolutionNoGroupsKernel(const Arguments& arguments);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
    void CalculateDeconvWorkDims();
    cl::NDRange CalcDefaultLocalWorkDim() const;
};

// Every channel is a group of its own. The filter is an image of (window row, window column, channel), turned by 180
// degrees.
class DeconvolutionDepthwiseKernel final : public DeconvolutionKernelBase {
public:
    explicit DeconvolutionDepthwiseKernel(const Arguments& arguments);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    std::shared_ptr<IGPUTensor> m_FirstInputs;
};

// Any groups, also those that start inside a slice. The filter has a row for each output channel. For each window
// position it holds a pixel for every input slice that the channel's group touches.
class DeconvolutionByGroupOverlappingKernel final : public DeconvolutionKernelBase {
public:
    explicit DeconvolutionByGroupOverlappingKernel(const Arguments& arguments);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    size_t m_MaxSlices = 0; // of any group
    std::shared_ptr<IGPUTensor> m_FirstSlices;
    std::shared_ptr<IGPUTensor> m_NumSlices;
};

class DeconvolutionKernelFactory {
public:
    explicit DeconvolutionKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    std::shared_ptr<WeightKernel> Create(const DlSystem::LayerDescriptor::Deconvolution& layer, const Dims& inputDims,
                                         bool createWeights) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
