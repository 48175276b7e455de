// The statistics of each channel over an (H, W, C) image, turned with gamma and beta into the scale and the bias that
// BatchNormKernel applies. Every sum is a float, whatever the image holds.
#pragma once

#include "DnnRuntime/kernels/compute/BatchNormKernel.h"

namespace DnnRuntime {

// The floats that hold `count` partial results for every channel.
size_t calc_scratch_size(size_t count, const Dims& dims);

enum class Statistic { RootMeanSquare, MeanAndVariance };

// One launch from the image to the scale (output 0) and the bias (output 1).
class BatchNormComputeWeightsKernelBase : public ScaleAndBiasKernel {
public:
    Dims GetOutputDim(size_t slot) const final { return GetWeightDim(slot); }

protected:
    BatchNormComputeWeightsKernelBase(const ContextPtr& context, const Dims& dims, Statistic statistic);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    Statistic m_Statistic;
};

template <Statistic Kind>
class BatchNormComputeWeightsKernelFor final : public BatchNormComputeWeightsKernelBase {
public:
    static std::shared_ptr<BatchNormComputeWeightsKernelFor> Create(const ContextPtr& context, const Dims& dims,
                                                                    const WeightsPtr& gamma, const WeightsPtr& beta)
    {
        auto kernel = std::make_shared<BatchNormComputeWeightsKernelFor>(context, dims);
        kernel->LoadWeights(*gamma, *beta);
        return kernel;
    }

    BatchNormComputeWeightsKernelFor(const ContextPtr& context, const Dims& dims)
        : BatchNormComputeWeightsKernelBase(context, dims, Kind)
    {}
};

using BatchNormComputeWeightsRMSParallelKernel = BatchNormComputeWeightsKernelFor<Statistic::RootMeanSquare>;

// It has no program, so it fails when it is built. The four phases below do its work.
using BatchNormComputeWeightsParallelKernel = BatchNormComputeWeightsKernelFor<Statistic::MeanAndVariance>;

// Phases 1 and 3: several work items for each channel group, each of which sums over its share of the plane.
class BatchNormPartialSumsKernel : public GPUNeuralNetworkKernel {
public:
    // Input 1, which only phase 3 has, is the means.
    Dims GetInputDim(size_t slot) const final { return slot == 1 ? Dims{m_InputDim[2]} : m_InputDim; }

    // The number of partial results for each channel.
    unsigned short GetNumCoopThreads() const { return static_cast<unsigned short>(m_Columns * m_Rows); }

protected:
    BatchNormPartialSumsKernel(const ContextPtr& context, const std::string& name, SlotList inputSlots,
                               const Dims& dims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;
    cl::NDRange CalcDefaultLocalWorkDim() const;

    size_t m_Columns; // work items along the width
    size_t m_Rows;    // and along the height
};

// Partial sums of the values.
class BatchNormComputeWeightsOptimizedPhase1Kernel final : public BatchNormPartialSumsKernel {
public:
    BatchNormComputeWeightsOptimizedPhase1Kernel(const ContextPtr& context, const Dims& dims)
        : BatchNormPartialSumsKernel(context, "batchnorm_computeweights_phase1", createSlots<ActivationsNDSlot>(), dims)
    {}
};

// The means, from `count` partial sums for each channel.
class BatchNormComputeWeightsOptimizedPhase2Kernel final : public GPUNeuralNetworkKernel {
public:
    BatchNormComputeWeightsOptimizedPhase2Kernel(const ContextPtr& context, const Dims& dims, unsigned short count);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    float m_InverseArea;
    unsigned short m_Count;
};

// Partial sums of the squared deviations from the means.
class BatchNormComputeWeightsOptimizedPhase3Kernel final : public BatchNormPartialSumsKernel {
public:
    BatchNormComputeWeightsOptimizedPhase3Kernel(const ContextPtr& context, const Dims& dims)
        : BatchNormPartialSumsKernel(context, "batchnorm_computeweights_phase3",
                                     createSlots<ActivationsNDSlot, BufferSlot<float>>(), dims)
    {}
};

// The scale (output 0) and the bias (output 1), from the means (input 0) and the sums of phase 3 (input 1).
class BatchNormComputeWeightsOptimizedPhase4Kernel final : public ScaleAndBiasKernel {
public:
    static std::shared_ptr<BatchNormComputeWeightsOptimizedPhase4Kernel> Create(const ContextPtr& context,
                                                                                const Dims& dims, unsigned short count,
                                                                                const WeightsPtr& gamma,
                                                                                const WeightsPtr& beta);

    BatchNormComputeWeightsOptimizedPhase4Kernel(const ContextPtr& context, const Dims& dims, unsigned short count);

    Dims GetInputDim(size_t slot) const override { return {calc_scratch_size(slot == 1 ? m_Count : 1, m_InputDim)}; }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;

    unsigned short m_Count;
};

} // namespace DnnRuntime
