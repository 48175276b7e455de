/*
 * Builds kernels that combine two images of one shape. Both factories end in the same base
 * constructor, which maps the operation to a program, and argument setup goes through SetOperands.
 * Layers with more than two inputs become a chain of pairs, in which a sum also carries
 * coefficients.
 */
#include "DnnRuntime/kernels/compute/ElementwiseKernel.h"

#include "core/network/ElementwiseLayers.h"

namespace DnnRuntime {
namespace {

using DlSystem::OpType;

// A chain of these kernels may keep its result so far in float.
const SlotList s_InputSlots = createSlots<FloatOrHalfImageSlot, ActivationsNDSlot>();
const SlotList s_OutputSlots = createSlots<FloatOrHalfImageSlot>();

[[noreturn]] void RaiseUnknown(OpType op)
{
    Raise(ErrorCode::GpuLayerParamInvalid, "Unknown elementwise operations ", DlSystem::ToCode(op), " requested");
}

// Called while the base class is being initialised, so an operation with no program here raises
// before the kernel is constructed.
const char* KernelName(OpType op)
{
    switch (op) {
    case OpType::Add: return "elementwise_sum";
    case OpType::Multiply: return "elementwise_product";
    case OpType::Max: return "elementwise_max";
    case OpType::Subtract: return "elementwise_sub";
    case OpType::Min: return "elementwise_min";
    default: RaiseUnknown(op);
    }
}

} // namespace

KernelPtr ElementwiseKernel::Create(const ContextPtr& context, const Dims& dims, OpType op)
{
    switch (op) {
    case OpType::Add: return std::make_shared<ElementwiseSumKernel>(context, dims, 1.0f, 1.0f);
    case OpType::Multiply: return std::make_shared<ElementwiseProductKernel>(context, dims);
    case OpType::Max: return std::make_shared<ElementwiseMaxKernel>(context, dims);
    case OpType::Subtract: return std::make_shared<ElementwiseSubKernel>(context, dims);
    case OpType::Min: return std::make_shared<ElementwiseMinKernel>(context, dims);
    default: RaiseUnknown(op);
    }
}

ElementwiseKernel::ElementwiseKernel(const ContextPtr& context, OpType op, const Dims& dims)
    : GPUNeuralNetworkKernel(context, KernelName(op), s_InputSlots, s_OutputSlots)
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
}

// Binds the arguments common to these programs and returns the setter, so that
// ElementwiseSumKernel can append its coefficients after the output.
ArgumentSetter ElementwiseKernel::SetOperands(cl::Kernel& kernel)
{
    CoverPixels(Output(0));
    return SetArguments(kernel, Input(0), Input(1), Output(0));
}

KernelPtr ElementwiseOpKernelFactory::Create(const DlSystem::LayerDescriptor::ElementwiseOp& record, const Dims& dims,
                                             size_t pair) const
{
    // Relies on the numeric order of OpType: values after Subtract are refused before
    // ElementwiseKernel::Create is asked.
    if (record.op > OpType::Subtract)
        RaiseUnknown(record.op);
    if (record.op != OpType::Add)
        return ElementwiseKernel::Create(m_Context, dims, record.op);

    // Pair 0 needs two coefficients, and each later pair one more.
    if (pair + 1 >= record.coeffs.size())
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", record.GetName(),
              " needs a coefficient for each of its inputs");
    // The result so far is already weighted, so it gets 1 after the first pair. Coefficients (2,
    // 3, 5) give 2a + 3b, then 1 x that sum + 5c.
    return std::make_shared<ElementwiseSumKernel>(m_Context, dims, pair == 0 ? record.coeffs[0] : 1.0f,
                                                  record.coeffs[pair + 1]);
}

} // namespace DnnRuntime
