/*
 * Places one input of a concatenation inside the output image. Create turns the axis into y, x and
 * z offsets and picks the pixel copy where the channel offset allows it, or else the channel-wise
 * write into the output's buffer. The shared constructor then rejects an input that would leave
 * the output.
 */
#include "DnnRuntime/kernels/compute/ConcatenationKernel.h"

#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;
using DlSystem::IndexBackward;

const SlotList s_InOutSlots = createSlots<ActivationsNDSlot>();

} // namespace

KernelPtr ConcatenationKernel::Create(const ContextPtr& context, size_t axis, const Dims& inputDims,
                                      const Dims& outputDims, cl_channel_type type, int offset)
{
    // The first test also keeps the unsigned subtraction in the second from wrapping around.
    if (axis >= inputDims.size() || inputDims.size() - axis > 3)
        Raise(ErrorCode::GpuKernelParamInvalid, "Invalid axis for concatenation");
    int offsets[3] = {};
    // Axes are counted from the last one: axis 2 of three dimensions sets z, and axis 0 of two
    // sets x.
    offsets[3 - (inputDims.size() - axis)] = offset;
    const auto [y, x, z] = offsets;
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Concat offsetY %d offsetX %d offsetZ %d", y, x, z);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Input dim %s", DimString(inputDims).c_str());

    // A channel offset of 8 becomes pixel group 2, while 6 starts inside a pixel and needs the
    // buffer. Joining along y or x leaves z at zero and so takes the image path.
    if (z % 4 == 0)
        return std::make_shared<ConcatenationImageKernel>(context, inputDims, outputDims, y, x, z / 4);
    return std::make_shared<ConcatenationBufferKernel>(context, ConcatenationBufferKernel::GetKernelName(type),
                                                       inputDims, outputDims, y, x, z);
}

ConcatenationKernel::ConcatenationKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims,
                                         const Dims& outputDims, int offsetY, int offsetX, int offsetZ,
                                         size_t channelsPerOffset)
    : GPUNeuralNetworkKernel(context, name, s_InOutSlots, s_InOutSlots), m_Offsets(offsetY, offsetX, offsetZ)
{
    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_InputDim);

    // Compares the input's unpadded size with the padded output. Five channels at offset 6 end at
    // 11 and fit into 12, though their padded 8 would not. The sign is tested before the cast,
    // which would turn a negative offset into a huge one.
    const auto fits = [&](size_t fromLast, int offset, size_t unit) {
        return offset >= 0 && static_cast<size_t>(offset) * unit + IndexBackward(inputDims, fromLast, 1) <=
                                  IndexBackward(m_OutputDim, fromLast, 1);
    };
    if (!fits(2, offsetY, 1) || !fits(1, offsetX, 1) || !fits(0, offsetZ, channelsPerOffset))
        Raise(ErrorCode::GpuKernelParamInvalid, "Input ", DimString(inputDims), " does not fit into ",
              DimString(outputDims), " at its offset");
}

void ConcatenationImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, Input(0), Output(0), m_Offsets, FoldOf(InputImage(0)), FoldOf(OutputImage(0)),
                 Int(OutputImage(0).getNumPackedChannels()));
}

std::string ConcatenationBufferKernel::GetKernelName(cl_channel_type outputType)
{
    return outputType == CL_FLOAT ? "concatenation_to_buffer_float" : "concatenation_to_buffer_half";
}

void ConcatenationBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    const GPUImageTensor& output = OutputImage(0);
    // The program was chosen from the type given at creation, but the output is bound later, so
    // the two are compared before raw memory is written.
    if (GetName() != GetKernelName(output.ScalarType()))
        Raise(ErrorCode::TensorCastFailed, "Tensor type mismatch");
    SetArguments(kernel, Input(0), FoldOf(InputImage(0)), output.getBufferMemory(), Int(output.getRowPitch()),
                 Int(output.getPackedChannelsWidth() * kChannelsPerPixel), Int(output.getPackedChannelsHeight()),
                 m_Offsets);
}

} // namespace DnnRuntime
