/*
 * Shuffles channels between groups, either over float buffers or over the memory behind images.
 * The buffer kernel uses one work item per channel and takes both factors from its caller, while
 * the image kernel derives the channels per group itself and uses one work item for each of them.
 * The image path settles its program and slots from the context's storage type at creation, and
 * checks the layout of the bound input when the arguments are set.
 */
#include "DnnRuntime/kernels/compute/ChannelShuffleKernel.h"

#include "Infrastructure/Logging/Log.h"

#include <algorithm>

namespace DnnRuntime {

using DlSystem::IndexBackward;

size_t ChannelsPerGroup(size_t channels, size_t groups)
{
    // Zero groups are caught before the remainder is taken, which would otherwise divide by zero.
    // Twelve channels in 3 groups give 4; the result is at least 1, and LocalRange depends on that
    // when it divides by it.
    if (groups == 0 || channels == 0 || channels % groups != 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot shuffle ", channels, " channels in ", groups, " groups");
    return channels / groups;
}

ChannelShuffleKernel::ChannelShuffleKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                                           int groups, int channelsPerGroup)
    : GPUNeuralNetworkKernel(context, name, createSlots<BufferSlot<float>>(), createSlots<BufferSlot<float>>()),
      m_Groups(groups), m_ChannelsPerGroup(channelsPerGroup)
{
    m_InputDim = m_OutputDim = dims;
    m_GlobalKernelDim = {IndexBackward(dims, 0, 1), IndexBackward(dims, 1, 1), 1};
}

void ChannelShuffleKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Output(0), Int(IndexBackward(m_InputDim, 0, 1)), m_Groups, m_ChannelsPerGroup);
}

KernelPtr ChannelShuffleKernelFactory::Create(const ContextPtr& context, const Dims& dims, int groups,
                                              int channelsPerGroup, DlSystem::ChannelShuffleParms::ShuffleType type)
{
    // Grouped is the one shuffle type with a program here.
    if (type != DlSystem::ChannelShuffleParms::ShuffleType::Grouped)
        Raise(ErrorCode::GpuKernelParamInvalid);
    return std::make_shared<ChannelShuffleKernel>(context, "channel_shuffle_grouped", dims, groups, channelsPerGroup);
}

KernelPtr ChannelShuffleImageKernel::Create(const ContextPtr& context, const Dims& dims, int groups)
{
    const cl_channel_type type = context->ActivationsStorageType();
    if (type != CL_FLOAT && type != CL_HALF_FLOAT)
        Raise(ErrorCode::GpuKernelParamInvalid, "No channel shuffle kernel available for requested activation type");
    const char* name = type == CL_FLOAT ? "channel_shuffle_float_image" : "channel_shuffle_fp16_image";
    return std::make_shared<ChannelShuffleImageKernel>(context, name, dims, groups);
}

ChannelShuffleImageKernel::ChannelShuffleImageKernel(const ContextPtr& context, const std::string& name,
                                                     const Dims& dims, int groups)
    : GPUNeuralNetworkKernel(context, name, {ImageOf(context->ActivationsStorageType())},
                             {ImageOf(context->ActivationsStorageType())}),
      m_Groups(Short(groups)),
      m_ChannelsPerGroup(Short(ChannelsPerGroup(IndexBackward(dims, 0, 0), Narrow<size_t>(groups))))
{
    // The group size above comes from the true channel count, before this rounding: 6 channels in
    // 3 groups give 2, whereas the padded 8 would not divide.
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
    m_GlobalKernelDim = {static_cast<size_t>(m_ChannelsPerGroup), IndexBackward(dims, 1, 1), IndexBackward(dims, 2, 1)};
}

// Whole positions, as many as fit and divide the width; the driver's choice when not even one fits.
cl::NDRange ChannelShuffleImageKernel::LocalRange() const
{
    const size_t perPosition = m_GlobalKernelDim.get()[0];
    const size_t width = m_GlobalKernelDim.get()[1];
    // With 64 items per position, a limit of 256 and a width of 10, the search starts at 4 and
    // settles on 2, the first count that divides 10. Since 1 divides any width, the loop ends
    // without a result only if it starts at zero.
    for (size_t positions = std::min(width, GetMaxWorkGroupSize() / perPosition); positions > 0; --positions) {
        if (width % positions == 0) {
            DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Local kernel dim %d, %d, %d", Int(perPosition), Int(positions), 1);
            return {perPosition, positions, 1};
        }
    }
    return cl::NullRange;
}

void ChannelShuffleImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = LocalRange();
    // The program receives one row pitch and no fold, so it cannot follow channel groups that wrap
    // over several rows.
    if (InputImage(0).getPackedChannelsHeight() != 1)
        Raise(ErrorCode::GpuKernelParamInvalid, "Cannot shuffle the channels of a folded image");
    const GPUImageTensor& output = OutputImage(0);
    SetArguments(kernel, InputMemory(0), output.getBufferMemory(), PackedExtent(output.getRowPitch()), m_Groups,
                 m_ChannelsPerGroup);
}

} // namespace DnnRuntime
