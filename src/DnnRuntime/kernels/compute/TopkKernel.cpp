/*
 * Runs one compare pass of a sort over rows padded to a power of two, keeping the running order in
 * a scratch buffer of that length.
 */
#include "DnnRuntime/kernels/compute/TopkKernel.h"

namespace DnnRuntime {

std::string TopkKernel::GetKernelName(cl_channel_type type)
{
    const char* typeName = KernelTypeName(type);
    return typeName ? std::string("topk_") + typeName : "topk";
}

int TopkKernel::CountStages(size_t rowLength)
{
    const int64_t length = Int(rowLength);
    int stages = 1;
    // Five values need 3 stages, as 4 < 5 <= 8, and one value still gets 1. The shift is 64 bits
    // wide because a length near the int limit needs 1 << 31.
    while ((int64_t{1} << stages) < length)
        ++stages;
    return stages;
}

TopkKernel::TopkKernel(const ContextPtr& context, const Dims& dims, int stage, int pass, int k, cl_channel_type type)
    : GPUNeuralNetworkKernel(context, GetKernelName(type), {BufferOf(type), BufferOf(CL_SIGNED_INT32)},
                             {BufferOf(type), BufferOf(CL_SIGNED_INT32), BufferOf(CL_SIGNED_INT32)}),
      m_Stage(stage), m_Pass(pass)
{
    const size_t rowLength = DlSystem::IndexBackward(dims, 0, 0);
    // Dimensions without a last axis read as length 0 and fail here, before back() is called on
    // them.
    if (k < 1 || static_cast<size_t>(k) > rowLength)
        Raise(ErrorCode::GpuKernelParamInvalid, "Cannot take the top ", k, " of ", rowLength, " values");

    m_InputDim = m_OutputDim = m_ScratchDim = dims;
    m_OutputDim.back() = static_cast<size_t>(k);
    m_ScratchDim.back() = size_t{1} << CountStages(rowLength);
}

void TopkKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // One item handles a pair of entries: a row of 5 is sorted as 8 and takes 4 items.
    m_GlobalKernelDim = {m_ScratchDim.back() / 2, DlSystem::BatchSize(m_ScratchDim, 1), 1};
    m_LocalKernelDim = ComputeDefault2DDimensionsRect(m_Context, m_GlobalKernelDim, GetMaxWorkGroupSize());
    SetArguments(kernel, Input(0), Output(0), Output(2), Output(1), UInt(m_OutputDim.back()), UInt(m_Stage),
                 UInt(m_Pass), UInt(m_InputDim.back()));
}

} // namespace DnnRuntime
