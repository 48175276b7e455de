// Combines two images of the same shape, element by element.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerCodes.h"

namespace DlSystem::LayerDescriptor {
class ElementwiseOp;
}

namespace DnnRuntime {

class ElementwiseKernel : public GPUNeuralNetworkKernel {
public:
    // A sum is unweighted. Raises for Divide and Prelu, which only the broadcast kernel has.
    static KernelPtr Create(const ContextPtr& context, const Dims& dims, DlSystem::OpType op);

protected:
    ElementwiseKernel(const ContextPtr& context, DlSystem::OpType op, const Dims& dims);

    void SetupKernelArguments(cl::Kernel& kernel) override { SetOperands(kernel); }
    ArgumentSetter SetOperands(cl::Kernel& kernel);
};

class ElementwiseSumKernel final : public ElementwiseKernel {
public:
    ElementwiseSumKernel(const ContextPtr& context, const Dims& dims, float coeffA, float coeffB)
        : ElementwiseKernel(context, DlSystem::OpType::Add, dims), m_CoeffA(coeffA), m_CoeffB(coeffB)
    {}

private:
    void SetupKernelArguments(cl::Kernel& kernel) override { SetOperands(kernel).Add(m_CoeffA, m_CoeffB); }

    float m_CoeffA;
    float m_CoeffB;
};

template <DlSystem::OpType Op>
class ElementwiseKernelFor final : public ElementwiseKernel {
public:
    ElementwiseKernelFor(const ContextPtr& context, const Dims& dims) : ElementwiseKernel(context, Op, dims) {}
};

using ElementwiseProductKernel = ElementwiseKernelFor<DlSystem::OpType::Multiply>;
using ElementwiseMaxKernel = ElementwiseKernelFor<DlSystem::OpType::Max>;
using ElementwiseSubKernel = ElementwiseKernelFor<DlSystem::OpType::Subtract>;
using ElementwiseMinKernel = ElementwiseKernelFor<DlSystem::OpType::Min>;

class ElementwiseOpKernelFactory {
public:
    explicit ElementwiseOpKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    // Pair 0 combines the record's inputs 0 and 1; pair k combines the result so far with input k + 1.
    KernelPtr Create(const DlSystem::LayerDescriptor::ElementwiseOp& record, const Dims& dims, size_t pair) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
