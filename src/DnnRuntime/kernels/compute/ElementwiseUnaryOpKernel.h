// Applies one function to every element of a float, half or int image. Only negation has a program for ints.
#pragma once

#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"
#include "core/network/LayerCodes.h"

namespace DlSystem::LayerDescriptor {
// A forward declaration is enough because Create takes the record by reference; the source file
// includes the full definition to read its operation.
class ElementwiseUnaryOp;
}

namespace DnnRuntime {

// Open to derivation, but argument setup is final, so a derived class can vary the program, shape
// and type and not the argument list.
class ElementwiseUnaryOpKernel : public GPUNeuralNetworkKernel {
public:
    // Static, so that a constructor can call it before the object exists.
    static std::string GetKernelName(const std::string& stem, cl_channel_type type);

    // `name` must already include the type's suffix; here `type` chooses only the slots.
    ElementwiseUnaryOpKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                             cl_channel_type type);
    // Builds the name from `type` as well, so program and slots agree.
    ElementwiseUnaryOpKernel(const ContextPtr& context, DlSystem::UnaryOpType op, const Dims& dims,
                             cl_channel_type type);

private:
    void SetupKernelArguments(cl::Kernel& kernel) final;
};

// Fixes the operation at compile time, yet the check is made at run time: UnaryOpType::None would
// compile and raise on construction.
template <DlSystem::UnaryOpType Op>
class ElementwiseUnaryOpKernelFor final : public ElementwiseUnaryOpKernel {
public:
    ElementwiseUnaryOpKernelFor(const ContextPtr& context, const Dims& dims, cl_channel_type type)
        : ElementwiseUnaryOpKernel(context, Op, dims, type)
    {}
};

using ElementwiseSqrtKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Sqrt>;
using ElementwiseNegKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Neg>;
using ElementwiseRsqrtKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Rsqrt>;
using ElementwiseExponentialKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Exp>;
using ElementwiseFloorKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Floor>;
using ElementwiseSinKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Sin>;
using ElementwiseLogKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Log>;
using ElementwiseAbsKernel = ElementwiseUnaryOpKernelFor<DlSystem::UnaryOpType::Abs>;

class ElementwiseUnaryOpKernelFactory {
public:
    explicit ElementwiseUnaryOpKernelFactory(ContextPtr context) : m_Context(std::move(context)) {}

    KernelPtr Create(const DlSystem::LayerDescriptor::ElementwiseUnaryOp& record, const Dims& dims,
                     cl_channel_type type) const;

private:
    ContextPtr m_Context;
};

} // namespace DnnRuntime
