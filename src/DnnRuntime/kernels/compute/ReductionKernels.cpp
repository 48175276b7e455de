/*
 * Picks the OpenCL program and sets the arguments for reducing an image over width and height, or
 * over channels. The constructors pad the last dimension for the images but take the sizes that
 * enter the reduction from the unpadded dimensions. The operation, and for channels also the
 * storage type, selects the program by name, so an unsupported choice fails during construction.
 * SetupKernelArguments later picks the local range and passes the arguments by position.
 */
#include "DnnRuntime/kernels/compute/ReductionKernels.h"

namespace DnnRuntime {
namespace {

using DlSystem::IndexBackward;
using DlSystem::ReductionOpType;

std::string OperationName(ReductionOpType op)
{
    switch (op) {
    case ReductionOpType::Mean: return "mean";
    case ReductionOpType::Product: return "prod";
    case ReductionOpType::Sum: return "sum";
    case ReductionOpType::Min: return "min";
    case ReductionOpType::Max: return "max";
    }
    Raise(ErrorCode::GpuKernelNotSet, "No kernel available for specified reduction type");
}

std::string DepthwiseKernelName(ReductionOpType op, cl_channel_type type)
{
    const std::string name = "reduce_depth_" + OperationName(op);
    // KernelTypeName can yield null, which TopkKernel allows for, and appending null to a string
    // is undefined, so other types are turned away first.
    if (type != CL_FLOAT && type != CL_HALF_FLOAT)
        Raise(ErrorCode::GpuKernelNotSet, "No reduction kernel available for specified data type");
    return name + '_' + KernelTypeName(type);
}

} // namespace

// An axis that is not reduced stays in the output whatever keepDims says: reducing the width alone
// with keepDims false drops the width but keeps the height.
ReductionSpatialKernel::ReductionSpatialKernel(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                                               bool reduceWidth, bool reduceHeight, ReductionOpType op, bool keepDims)
    : GPUNeuralNetworkKernel(context, "reduce_spatial_" + OperationName(op), createSlots<ActivationsNDSlot>(),
                             createSlots<ActivationsNDSlot>()),
      m_KeepWidth(keepDims || !reduceWidth), m_KeepHeight(keepDims || !reduceHeight)
{
    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);

    const size_t width = IndexBackward(inputDims, 1, 1);
    const size_t height = IndexBackward(inputDims, 2, 1);
    m_Width = Short(reduceWidth ? width : 1);
    m_Height = Short(reduceHeight ? height : 1);
    // A reduced axis gets one work item, which covers its m_Width or m_Height positions. For (8,
    // 6, 10) reduced over the width, m_Width is 6, m_Height is 1 and the range is {3, 1, 8}.
    m_GlobalKernelDim = {PackedChannels(IndexBackward(inputDims, 0, 1)), reduceWidth ? 1 : width,
                         reduceHeight ? 1 : height};
}

void ReductionSpatialKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    const size_t groups = m_GlobalKernelDim.get()[0];
    m_LocalKernelDim = ComputeDefault2DDimensionsRect(m_Context, m_GlobalKernelDim, groups, GetMaxWorkGroupSize());
    SetArguments(kernel, UnfoldedInput(0), UnfoldedOutput(0), m_Height, Char(m_KeepHeight), m_Width, Char(m_KeepWidth),
                 Short(groups));
}

ReductionDepthwiseKernel::ReductionDepthwiseKernel(const ContextPtr& context, const Dims& inputDims,
                                                   const Dims& outputDims, ReductionOpType op, bool keepDims,
                                                   cl_channel_type type)
    : GPUNeuralNetworkKernel(context, DepthwiseKernelName(op, type), {ImageOf(type)}, {ImageOf(type)}),
      m_Depth(IndexBackward(inputDims, 0, 1)), m_KeepDepth(keepDims)
{
    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);
}

void ReductionDepthwiseKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_GlobalKernelDim = {IndexBackward(m_InputDim, 1, 1), IndexBackward(m_InputDim, 2, 1), 1};
    m_LocalKernelDim = GreedyLocalRange();

    const GPUImageTensor& input = UnfoldedInput(0);
    const GPUImageTensor& output = UnfoldedOutput(0);
    // The program gets the padded and the real depth, so that padding can stay out of the result:
    // 10 channels pass 12, then 10.
    SetArguments(kernel, input.getBufferMemory(), PackedExtent(input.getRowPitch()), output.getBufferMemory(),
                 PackedExtent(output.getRowPitch()), PackedExtent(RoundUp<4>(m_Depth)), PackedExtent(m_Depth),
                 Char(m_KeepDepth));
}

} // namespace DnnRuntime
