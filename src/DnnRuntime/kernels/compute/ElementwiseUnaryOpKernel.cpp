/*
 * Names and binds the programs that apply one function to an image. The operation gives a stem and
 * the scalar type a suffix; the same type picks the input and output slots, so the two images
 * share a format. The constructor that takes an operation delegates to the one that takes a
 * finished name.
 */
#include "DnnRuntime/kernels/compute/ElementwiseUnaryOpKernel.h"

#include "core/network/ElementwiseLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::UnaryOpType;

const char* Stem(UnaryOpType op)
{
    switch (op) {
    case UnaryOpType::Sqrt: return "elementwiseunaryop_sqrt";
    case UnaryOpType::Neg: return "elementwiseunaryop_neg";
    case UnaryOpType::Rsqrt: return "elementwiseunaryop_rsqrt";
    case UnaryOpType::Exp: return "elementwiseunaryop_exp";
    case UnaryOpType::Floor: return "elementwiseunaryop_floor";
    case UnaryOpType::Sin: return "elementwiseunaryop_sin";
    case UnaryOpType::Log: return "elementwiseunaryop_log";
    case UnaryOpType::Abs: return "elementwiseunaryop_fabs";
    // None has no program and leaves the switch to raise below, as does a value outside the
    // enumeration.
    case UnaryOpType::None: break;
    }
    Raise(ErrorCode::GpuLayerParamInvalid, "Unknown elementwise operations ", DlSystem::ToCode(op), " requested");
}

} // namespace

std::string ElementwiseUnaryOpKernel::GetKernelName(const std::string& stem, cl_channel_type type)
{
    const char* typeName = KernelTypeName(type);
    // Appending a null pointer to a string is undefined, so a type without a name gets this fixed
    // program name instead.
    return typeName ? stem + '_' + typeName : "elementwiseunaryop_invalid_type";
}

ElementwiseUnaryOpKernel::ElementwiseUnaryOpKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                                                   cl_channel_type type)
    : GPUNeuralNetworkKernel(context, name, {ImageOf(type)}, {ImageOf(type)})
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
}

// Stem runs before the delegated constructor, so an unknown operation raises before the base is
// built.
ElementwiseUnaryOpKernel::ElementwiseUnaryOpKernel(const ContextPtr& context, UnaryOpType op, const Dims& dims,
                                                   cl_channel_type type)
    : ElementwiseUnaryOpKernel(context, GetKernelName(Stem(op), type), dims, type)
{}

void ElementwiseUnaryOpKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    CoverPixels(Output(0));
    SetArguments(kernel, Input(0), Output(0));
}

KernelPtr ElementwiseUnaryOpKernelFactory::Create(const DlSystem::LayerDescriptor::ElementwiseUnaryOp& record,
                                                  const Dims& dims, cl_channel_type type) const
{
    // Only the function comes from the record; shape and type are the caller's.
    return std::make_shared<ElementwiseUnaryOpKernel>(m_Context, record.op, dims, type);
}

} // namespace DnnRuntime
