/*
 * Prepares a binary operation between tensors whose shapes may differ. Create checks the scalar
 * types and builds the program name; the constructor checks the shapes and works out, for each
 * axis, which operand repeats. Argument setup then takes one of two paths: the general one sends
 * strides and repeat codes, and the folded one handles equal shapes pixel by pixel.
 */
#include "DnnRuntime/kernels/compute/ElementwiseBroadcastKernel.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;
using DlSystem::IndexBackward;
using DlSystem::OpType;

// These numbers are sent to the OpenCL program, so their order must not change on this side alone.
enum BroadcastCode : cl_char { kRepeatNeither, kRepeatLhs, kRepeatRhs };

const char* Stem(OpType op)
{
    switch (op) {
    case OpType::Add: return "broadcast_add";
    case OpType::Multiply: return "broadcast_mul";
    case OpType::Max: return "broadcast_max";
    case OpType::Subtract: return "broadcast_sub";
    case OpType::Divide: return "broadcast_div";
    case OpType::Min: return "broadcast_min";
    case OpType::Prelu: return "broadcast_prelu";
    }
    Raise(ErrorCode::GpuLayerParamInvalid, "Unknown elementwise operation requested");
}

std::shared_ptr<ITensorSlot> SlotFor(const TensorLayout& layout)
{
    // Each tensor gets a slot from its own layout, so buffers and images can be mixed in one call.
    return std::make_shared<VariableSlot>(layout.MemoryType(), layout.scalarType);
}

// The kernel passes the depth before the row pitch.
template <typename StridedMemory>
auto DepthFirst(const StridedMemory& tensor)
{
    const auto& [memory, rowPitch, depth] = tensor;
    return StridedMemory(memory, depth, rowPitch);
}

} // namespace

KernelPtr ElementwiseBroadcastKernel::Create(const ContextPtr& context, const TensorLayout& lhs,
                                             const TensorLayout& rhs, const TensorLayout& output, OpType op)
{
    const std::string stem = Stem(op);
    const cl_channel_type type = lhs.scalarType;
    // The program name holds a single type for all three tensors, so float and half cannot be
    // mixed.
    if ((type != CL_FLOAT && type != CL_HALF_FLOAT) || rhs.scalarType != type || output.scalarType != type)
        Raise(ErrorCode::GpuKernelParamInvalid, "Could not determine broadcast kernel for activations scalar type");
    return std::make_shared<ElementwiseBroadcastKernel>(context, stem + '_' + KernelTypeName(type), lhs, rhs, output);
}

DataArrangement ElementwiseBroadcastKernel::ChooseOutputArrangement(const GPUContext& context, const Dims& dims)
{
    // With 100 columns of 6 channels, a row takes 2 x 100 = 200 pixels. A row exactly as wide as
    // the limit goes to a buffer.
    const size_t rowPixels = PackedChannels(IndexBackward(dims, 0, 1)) * IndexBackward(dims, 1, 1);
    return rowPixels < context.GetImage2dMaxWidth() ? DataArrangement::NHWC_IMAGE : DataArrangement::BUFFER;
}

ElementwiseBroadcastKernel::ElementwiseBroadcastKernel(const ContextPtr& context, const std::string& name,
                                                       const TensorLayout& lhs, const TensorLayout& rhs,
                                                       const TensorLayout& output)
    : GPUNeuralNetworkKernel(context, name, {SlotFor(lhs), SlotFor(rhs)}, {SlotFor(output)}), m_RhsDim(rhs.paddedDims)
{
    const Dims& a = lhs.naturalDims;
    const Dims& b = rhs.naturalDims;
    const Dims& result = output.naturalDims;
    if (!DlSystem::AreBroadcastable(a, b) || DlSystem::BroadcastShape(a, b) != result ||
        DlSystem::BatchSize(result, 3) != 1)
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot broadcast ", DimString(a), " and ", DimString(b), " to ",
              DimString(result));

    // Natural extents are used because padding could turn a single channel into 4 and hide the
    // repeat. For lhs (16, 16, 8) and rhs (1, 1, 8), channels get kRepeatNeither, width and height
    // kRepeatRhs. If both extents are 1, lhs is tested first and gives the code.
    const auto code = [&](size_t fromLast) {
        if (IndexBackward(a, fromLast, 1) == 1)
            return kRepeatLhs;
        return IndexBackward(b, fromLast, 1) == 1 ? kRepeatRhs : kRepeatNeither;
    };
    m_BroadcastCodes = {code(0), code(1), code(2)};
    // A difference in rank alone also counts, as between (8) and (1, 8).
    m_Repeats = a != b;
    m_InputDim = lhs.paddedDims;
    m_OutputDim = output.paddedDims;
    // The range runs opposite to the dims: a padded output of (16, 20, 8) gives {8, 20, 16}.
    m_GlobalKernelDim = {IndexBackward(m_OutputDim, 0, 1), IndexBackward(m_OutputDim, 1, 1),
                         IndexBackward(m_OutputDim, 2, 1)};
}

void ElementwiseBroadcastKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    if (!Output(0).isBuffer() && IsFolded(m_Context, m_OutputDim))
        return SetupFolded(kernel);
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, DepthFirst(InputMemory(0)), DepthFirst(InputMemory(1)), DepthFirst(OutputMemory(0)),
                 m_BroadcastCodes);
}

// The three images have one layout, so the program can take each pixel for a position of four channels.
void ElementwiseBroadcastKernel::SetupFolded(cl::Kernel& kernel)
{
    // Operands are matched by pixel position here, which works only if their shapes are equal.
    if (m_Repeats)
        Raise(ErrorCode::GpuInvalidArrangement, "Kernel ", GetName(), " cannot repeat an operand in a folded image");

    // The strides are in the swapped order that DepthFirst produces: first the depth, here one
    // pixel's channels, then the row pitch.
    const auto asPixels = [](const GPUImageTensor& image) {
        return StridedMemory(image.getBufferMemory(), PackedExtent(kChannelsPerPixel),
                             PackedExtent(image.getRowPitch()));
    };
    // Replaces the constructor's range, which follows the unfolded axes, with the size of the
    // flattened image.
    m_GlobalKernelDim = {kChannelsPerPixel, Output(0).getFlattenedWidth(), Output(0).getFlattenedHeight()};
    m_LocalKernelDim = GreedyLocalRange();
    const cl_char code = kRepeatNeither;
    SetArguments(kernel, asPixels(InputImage(0)), asPixels(InputImage(1)), asPixels(*GetImageOutput(0)), code, code,
                 code);
}

} // namespace DnnRuntime
