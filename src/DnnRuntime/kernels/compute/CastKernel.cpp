/*
 * Builds and launches the type conversions, picking a program by joining the names of the source
 * and target types. Images are converted pixel by pixel, buffers in groups of four elements.
 */
#include "DnnRuntime/kernels/compute/CastKernel.h"

namespace DnnRuntime {
namespace {

std::string Suffix(cl_channel_type type)
{
    const char* name = KernelTypeName(type);
    return name ? std::string("_") + name : std::string();
}

} // namespace

std::string get_kernel_variant(cl_channel_type source, cl_channel_type target)
{
    // Both names are checked here because Suffix turns an unnamed type into nothing, which would
    // yield a name that lacks one of the types.
    if (source == target || !KernelTypeName(source) || !KernelTypeName(target))
        return {};
    return "cast" + Suffix(source) + Suffix(target);
}

KernelPtr CastKernel::Create(const ContextPtr& context, const Dims& dims, cl_channel_type source,
                             cl_channel_type target)
{
    return std::make_shared<CastKernel>(context, get_kernel_variant(source, target), dims, source, target);
}

CastKernel::CastKernel(const ContextPtr& context, const std::string& name, const Dims& dims, cl_channel_type source,
                       cl_channel_type target)
    : GPUNeuralNetworkKernel(context, name, {ImageOf(source)}, {ImageOf(target)})
{
    // Padding channels are converted along with the others, as whole pixels are written.
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
}

void CastKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    CoverPixels(Output(0));
    SetArguments(kernel, Input(0), Output(0));
}

std::string CastBufferKernel::GetKernelName(cl_channel_type source, cl_channel_type target)
{
    return "cast_buffer" + Suffix(source) + Suffix(target);
}

CastBufferKernel::CastBufferKernel(const ContextPtr& context, const Dims& dims, cl_channel_type source,
                                   cl_channel_type target)
    : GPUNeuralNetworkKernel(context, GetKernelName(source, target), {BufferOf(source)}, {BufferOf(target)})
{
    m_InputDim = m_OutputDim = dims;
    // Ten elements need three work items of four. The exact count is passed as an argument too,
    // because the last group may be partial.
    m_GlobalKernelDim = {PackedChannels(DlSystem::DimSize(dims)), 1, 1};
}

void CastBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, Input(0), Output(0), Int(DlSystem::DimSize(m_InputDim)));
}

} // namespace DnnRuntime
