// Reorders the axes of one activation image, folded or not: output axis k is input axis order[k].
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

using AxisOrder = std::vector<unsigned int>;

// Raises unless `order` names each axis of a tensor of that rank once.
void RequirePermutation(const AxisOrder& order, size_t rank);

class PermuteKernelBase : public GPUNeuralNetworkKernel {
public:
    // Chooses by the axis that becomes the channels. There is no kernel for the identity.
    static std::shared_ptr<PermuteKernelBase> Create(const ContextPtr& context, const Dims& inDims, const Dims& outDims,
                                                     const AxisOrder& order);

protected:
    PermuteKernelBase(const ContextPtr& context, const char* name, const Dims& inDims, const Dims& outDims);
};

// Swaps height and width.
class PermuteChannelLastDim3DKernel final : public PermuteKernelBase {
public:
    PermuteChannelLastDim3DKernel(const ContextPtr& context, const Dims& inDims, const Dims& outDims);

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// Packs a spatial axis of the input into the channels of the output.
class PermuteSpatialLastKernel : public PermuteKernelBase {
protected:
    enum class Axis { Height, Width };

    PermuteSpatialLastKernel(const ContextPtr& context, Axis packed, const Dims& inDims, const Dims& outDims,
                             const AxisOrder& order);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    bool m_ChannelsBecomeHeight;
};

class PermuteWidthLastDim3DKernel final : public PermuteSpatialLastKernel {
public:
    PermuteWidthLastDim3DKernel(const ContextPtr& context, const Dims& inDims, const Dims& outDims,
                                const AxisOrder& order)
        : PermuteSpatialLastKernel(context, Axis::Width, inDims, outDims, order)
    {}
};

class PermuteHeightLastDim3DKernel final : public PermuteSpatialLastKernel {
public:
    PermuteHeightLastDim3DKernel(const ContextPtr& context, const Dims& inDims, const Dims& outDims,
                                 const AxisOrder& order)
        : PermuteSpatialLastKernel(context, Axis::Height, inDims, outDims, order)
    {}
};

// A matrix is an image of height 1.
class PermuteTranspose2DKernel final : public PermuteSpatialLastKernel {
public:
    PermuteTranspose2DKernel(const ContextPtr& context, const Dims& inDims, const Dims& outDims)
        : PermuteSpatialLastKernel(context, Axis::Width, inDims, outDims, {0, 2, 1})
    {}
};

} // namespace DnnRuntime
