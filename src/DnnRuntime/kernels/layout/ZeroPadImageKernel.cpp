/*
 * Builds the kernels that copy one batch element out of a packed buffer into an image whose
 * channels are rounded up to a multiple of four. The creation functions choose a kernel by source
 * rank and storage type. Each constructor records the element's shape, and the argument setup
 * turns the batch index into a position within the buffer.
 */
#include "DnnRuntime/kernels/layout/ZeroPadImageKernel.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimSize;
using DlSystem::IndexBackward;

// No program has the name for another type, so such a kernel fails when it is built.
std::string TypedName(const char* prefix, cl_channel_type type)
{
    // The type name is null for a type without programs, and appending a null pointer to a string
    // is undefined, hence the substitute.
    const char* typeName = KernelTypeName(type);
    return std::string(prefix) + (typeName ? typeName : "invalid_type");
}

} // namespace

KernelPtr CreateZeroPadImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type inputType,
                                   cl_channel_type outputType, const Dims& sourceDims, const Dims& paddedDims)
{
    // A vector has no rows or columns to pad, so `paddedDims` is not used here: the 1D kernel
    // rounds the length up by itself.
    if (sourceDims.size() < 2)
        return std::make_shared<ZeroPad1DImageKernel>(context, batchIndex, inputType, outputType, sourceDims);
    return std::make_shared<ZeroPadImageKernel>(context, batchIndex, inputType, outputType, sourceDims, paddedDims);
}

KernelPtr CreateZeroPadImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type type,
                                   const Dims& sourceDims, const Dims& paddedDims)
{
    return CreateZeroPadImageKernel(context, batchIndex, type, ImageTypeFor(*context, type), sourceDims, paddedDims);
}

std::string ZeroPadImageKernel::GetKernelName(cl_channel_type inputType)
{
    return TypedName("zero_pad_image_", inputType);
}

// The element's shape is the source's last dimensions, as many as `paddedDims` has. A source of
// (8, 4, 5, 3) padded to rank 3 has elements of (4, 5, 3).
ZeroPadImageKernel::ZeroPadImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type inputType,
                                       cl_channel_type outputType, const Dims& sourceDims, const Dims& paddedDims)
    : GPUNeuralNetworkKernel(context, GetKernelName(inputType), {BufferOf(inputType)}, {ImageOf(outputType)}),
      m_BatchIndex(batchIndex), m_ElementDims(DlSystem::NativeDims(sourceDims, paddedDims.size()))
{
    m_InputDim = sourceDims;
    m_OutputDim = RoundUp4Back(paddedDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void ZeroPadImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    const size_t height = IndexBackward(m_ElementDims, 2, 1);
    const size_t width = IndexBackward(m_ElementDims, 1, 1);
    const size_t channels = IndexBackward(m_ElementDims, 0, 1);
    // Elements lie back to back without padding. For elements of (4, 5, 3), element 2 starts at 2
    // * 60 = 120 and a row takes 3 * 5 = 15 scalars, which is the row pitch passed here.
    SetArguments(kernel, ElementOffset(m_BatchIndex, DimSize(m_ElementDims)), Input(0), Output(0), Int(width),
                 Int(height), Int(channels), Int(channels * width), FoldOf(OutputImage(0)));
}

std::string ZeroPad1DImageKernel::GetKernelName(cl_channel_type inputType)
{
    return TypedName("zero_pad_image_1d_", inputType);
}

ZeroPad1DImageKernel::ZeroPad1DImageKernel(const ContextPtr& context, size_t batchIndex, cl_channel_type inputType,
                                           cl_channel_type outputType, const Dims& sourceDims)
    : GPUNeuralNetworkKernel(context, GetKernelName(inputType), {BufferOf(inputType)}, {ImageOf(outputType)}),
      m_BatchIndex(batchIndex), m_Length(IndexBackward(sourceDims, 0, 0))
{
    m_InputDim = sourceDims;
    // The image is rounded up while m_Length stays the real length, which tells the program where
    // the zeros begin: a length of 7 fills an image of 8 channels.
    m_OutputDim = {RoundUp<4>(m_Length)};
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void ZeroPad1DImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = LinearLocalRange();
    SetArguments(kernel, ElementOffset(m_BatchIndex, m_Length), Input(0), Output(0), Int(m_Length));
}

KernelPtr ZeroPadFlatImageKernel::Create(const ContextPtr& context, size_t batchIndex, const Dims& dims,
                                         cl_channel_type type)
{
    // Refuses an unsupported type at creation, whereas the other kernels here only get a name that
    // no program has.
    if (!KernelTypeName(type))
        Raise(ErrorCode::GpuKernelNotSet, "No ZeroPadFlatImage kernel available for scalar type", type);
    return std::make_shared<ZeroPadFlatImageKernel>(context, TypedName("zero_pad_flat_image_", type), batchIndex, dims,
                                                    type);
}

// The flat size is the product of the dimensions behind the first: (4, 5, 6) gives 120 / 4 = 30,
// stored as 32 channels. A source of rank 1 is taken whole as one vector, and a first dimension of
// zero is kept out of the division.
ZeroPadFlatImageKernel::ZeroPadFlatImageKernel(const ContextPtr& context, const std::string& name, size_t batchIndex,
                                               const Dims& dims, cl_channel_type type)
    : GPUNeuralNetworkKernel(context, name, {BufferOf(type)}, {ImageOf(ImageTypeFor(*context, type))}),
      m_BatchIndex(batchIndex), m_FlatSize(dims.size() < 2 || dims[0] == 0 ? DimSize(dims) : DimSize(dims) / dims[0])
{
    m_InputDim = dims;
    m_OutputDim = {RoundUp<4>(m_FlatSize)};
}

void ZeroPadFlatImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    ElementOffset(m_BatchIndex, m_FlatSize); // only checked: the program computes it
    SetArguments(kernel, Input(0), Output(0), Int(m_BatchIndex), Int(m_FlatSize));
    // The global range follows the bound output image, so it can be set only here and not in the
    // constructor. Covering the flattened width and height reaches the pixels behind the vector's
    // end too.
    m_GlobalKernelDim = {Output(0).getFlattenedWidth(), Output(0).getFlattenedHeight(), 1};
    m_LocalKernelDim = GreedyLocalRange();
}

} // namespace DnnRuntime
