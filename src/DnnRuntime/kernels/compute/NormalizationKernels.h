// The kernels that divide each value of an (H, W, C) image by a measure of its neighbours.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

namespace DnnRuntime {

class NormalizationKernel : public GPUNeuralNetworkKernel {
protected:
    NormalizationKernel(const ContextPtr& context, const std::string& name, const Dims& dims);

    cl_short PackedDepth() const { return Short(PackedChannels(m_InputDim[2])); }
};

// Scales each position to unit length. The input's padding must be zero.
class L2NormKernel final : public NormalizationKernel {
public:
    L2NormKernel(const ContextPtr& context, const Dims& dims) : NormalizationKernel(context, "l2norm_image", dims) {}

private:
    void SetupKernelArguments(cl::Kernel& kernel) override;
};

// x / (k + alpha * s)^beta, where s is the sum of the squares in a window around x.
class ResponseNormKernel : public NormalizationKernel {
public:
    bool SupportsActivationFunctions() const final { return true; }

protected:
    using Window = std::tuple<cl_short, cl_short>; // the program's first two arguments

    ResponseNormKernel(const ContextPtr& context, const std::string& name, const Dims& dims, Window window, float k,
                       float alpha, float beta);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;

    Window m_Window;
    float m_K;
    float m_Alpha;
    float m_Beta;
};

// The window is `size` channels of one position, an odd number. The input's padding must be zero.
class CMRNKernel final : public ResponseNormKernel {
public:
    CMRNKernel(const ContextPtr& context, const Dims& dims, size_t size, float k, float alpha, float beta)
        : ResponseNormKernel(context, "cmrn", dims, Reach(size), k, alpha, beta)
    {}

private:
    static Window Reach(size_t size);
};

// The window is `size` x `size` positions of one channel, and alpha is divided by its area.
class LRNKernel final : public ResponseNormKernel {
public:
    LRNKernel(const ContextPtr& context, const Dims& dims, size_t size, float k, float alpha, float beta)
        : ResponseNormKernel(context, "lrn", dims, {Short(size / 2), Short(size)}, k,
                             alpha / static_cast<float>(size * size), beta)
    {}
};

} // namespace DnnRuntime
