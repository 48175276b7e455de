/*
 * Sets up the kernel that repeats a batch element along height, width and channels. The factory
 * function checks rank and storage type and fills in missing multiples, the constructor checks
 * that the output can be addressed, and the argument setup works out the step between copies in
 * scalars.
 */
#include "DnnRuntime/kernels/layout/TileKernel.h"

namespace DnnRuntime {

using DlSystem::IndexBackward;

bool TileKernel::CanWrite(const GPUContext& context, const Dims& outputDims)
{
    // The width limit is divided by the channels per pixel because rows are addressed in scalars:
    // a row's full scalar count, which bounds the step computed in SetupKernelArguments, must
    // itself fit into a cl_short.
    constexpr size_t kLargestShort = std::numeric_limits<cl_short>::max();
    const size_t pixels = IndexBackward(outputDims, 1, 1) * PackedChannels(IndexBackward(outputDims, 0, 1));
    return pixels <= std::min(context.GetImage2dMaxWidth(), kLargestShort / kChannelsPerPixel) &&
           IndexBackward(outputDims, 2, 1) <= std::min(context.GetImage2dMaxHeight(), kLargestShort);
}

KernelPtr TileKernel::Create(const ContextPtr& context, const Dims& inputDims, size_t channels,
                             const std::vector<int>& multiples, const Dims& outputDims, GpuTensorType inputMemoryType)
{
    const size_t rank = inputDims.size();
    if (rank < 1 || rank > 3 || multiples.size() != rank)
        Raise(ErrorCode::GpuKernelParamInvalid);
    const cl_channel_type type = context->ActivationsStorageType();
    if (type != CL_FLOAT && type != CL_HALF_FLOAT)
        Raise(ErrorCode::GpuKernelNotSet);

    // Axes that the input lacks are repeated once. For rank 2 with multiples {2, 3}, the channels
    // get 3, the width 2 and the height 1.
    const auto multiple = [&](size_t fromBack) { return Short(fromBack < rank ? multiples[rank - 1 - fromBack] : 1); };
    return std::make_shared<TileKernel>(context, std::string("tile_") + KernelTypeName(type), inputDims, channels,
                                        outputDims, multiple(2), multiple(1), multiple(0), inputMemoryType);
}

TileKernel::TileKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims, size_t channels,
                       const Dims& outputDims, cl_short multipleY, cl_short multipleX, cl_short multipleZ,
                       GpuTensorType inputMemoryType)
    : GPUNeuralNetworkKernel(context, name,
                             {std::make_shared<VariableSlot>(inputMemoryType, context->ActivationsStorageType())},
                             {ImageOf(context->ActivationsStorageType())}),
      m_MultipleY(multipleY), m_MultipleX(multipleX), m_MultipleZ(multipleZ), m_Channels(channels)
{
    if (!CanWrite(*context, outputDims))
        Raise(ErrorCode::GpuKernelParamInvalid, "Tile kernel cannot address an output of ",
              DlSystem::DimString(outputDims));
    m_InputDim = inputDims;
    m_OutputDim = RoundUp4Back(outputDims);
    // One work item per real input value. Taking `channels` instead of the last input dimension
    // keeps the storage's padding channels from being copied between the repeats.
    m_GlobalKernelDim = {channels, IndexBackward(inputDims, 1, 1), IndexBackward(inputDims, 2, 1)};
}

void TileKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    // From behind the last copy along the channels to the next copy along the width.
    const size_t strideX =
        m_OutputDim.back() * IndexBackward(m_InputDim, 1, 1) - m_Channels * Narrow<size_t>(m_MultipleZ);
    // For 3 real channels repeated twice at input width 5, the 6 output channels are padded to 8,
    // so the step is 8 * 5 - 6 = 34 scalars.
    SetArguments(kernel, InputMemory(0), OutputMemory(0), m_MultipleZ, Short(m_Channels), m_MultipleX, Short(strideX),
                 m_MultipleY);
}

} // namespace DnnRuntime
