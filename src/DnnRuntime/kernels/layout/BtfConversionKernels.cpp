/*
 * Prepares the OpenCL kernels that move tensors between packed buffers, NHWC images, feature
 * vectors and the BTF image. The two buffer kernels come from Create functions, which check rank
 * and scalar type and build the program's name; the matrix and row kernels are constructed
 * directly. Constructors store the dimensions and the global range. The local range and the
 * arguments wait for SetupKernelArguments, which relies on the fields set by then.
 */
#include "DnnRuntime/kernels/layout/BtfConversionKernels.h"

#include "DnnRuntime/tensors/TensorLayout.h"

namespace DnnRuntime {
namespace {

bool IsFloatingPoint(cl_channel_type type)
{
    return type == CL_FLOAT || type == CL_HALF_FLOAT;
}

} // namespace

// Missing leading dimensions count as 1: (7) gives (1, 1, 7), (2, 7) gives (2, 1, 7) and (2, 5, 7)
// stays as it is. The rank check must come first, since back() needs a dimension to read.
std::tuple<size_t, size_t, size_t> extract_btf_dims(const Dims& dims)
{
    if (dims.empty() || dims.size() > 3)
        Raise(ErrorCode::GpuKernelParamInvalid, "Invalid input rank for BTF arranged tensor: ", dims.size());
    return {dims.size() > 1 ? dims[0] : 1, dims.size() > 2 ? dims[1] : 1, dims.back()};
}

BtfBufferKernel::BtfBufferKernel(const ContextPtr& context, const std::string& name, SlotList inputs, SlotList outputs,
                                 const Dims& dims)
    : GPUNeuralNetworkKernel(context, name, std::move(inputs), std::move(outputs))
{
    const auto [batch, timeSteps, features] = extract_btf_dims(dims);
    // The program gets the unpadded feature count, while the range below counts packed channels.
    // For (2, 5, 7) the range is PackedChannels(7) x 5 x 2, innermost dimension first.
    m_Features = Short(features);
    m_TimeSteps = Short(timeSteps);
    m_GlobalKernelDim = {PackedChannels(features), timeSteps, batch};
}

void BtfBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, Input(0), Output(0), m_Features, m_TimeSteps);
}

KernelPtr BufferToBtfKernel::Create(const ContextPtr& context, const Dims& dims, cl_channel_type type)
{
    // Empty dimensions pass this test and are refused by extract_btf_dims in the base constructor.
    if (dims.size() > 3)
        Raise(ErrorCode::GpuKernelParamInvalid, "Cannot represent buffer with rank ", dims.size(),
              " in BTF data order");
    if (!IsFloatingPoint(type))
        Raise(ErrorCode::GpuKernelNotSet, "Could not determine kernel to convert form buffer with scalar type ", type,
              " to BTF data order");
    return std::make_shared<BufferToBtfKernel>(context, std::string("buffer_to_btf_") + KernelTypeName(type), type,
                                               dims);
}

BufferToBtfKernel::BufferToBtfKernel(const ContextPtr& context, const std::string& name, cl_channel_type type,
                                     const Dims& dims)
    : BtfBufferKernel(context, name, {BufferOf(type)}, {ImageOf(ImageTypeFor(*context, type))}, dims)
{
    m_InputDim = dims;
    // The buffer keeps the caller's dimensions; only the image side takes the padded ones of its
    // layout. BtfToBufferKernel does the same with the sides swapped.
    m_OutputDim = TensorLayout(dims, DataArrangement::BTF_IMAGE, type).paddedDims;
}

KernelPtr BtfToBufferKernel::Create(const ContextPtr& context, const Dims& dims, cl_channel_type inputType,
                                    cl_channel_type outputType)
{
    if (dims.empty() || dims.size() > 3)
        Raise(ErrorCode::GpuKernelParamInvalid, "Invalid input rank for BtfToBufferKernel: ", dims.size());
    if (!IsFloatingPoint(outputType))
        Raise(ErrorCode::GpuKernelNotSet,
              "No kernel available to convert BTF arranged data to  buffer with scalar type ", outputType);
    // Only the buffer's type goes into the program's name. The image's type just selects the input
    // slot.
    return std::make_shared<BtfToBufferKernel>(context, std::string("btf_to_buffer_") + KernelTypeName(outputType),
                                               inputType, outputType, dims);
}

BtfToBufferKernel::BtfToBufferKernel(const ContextPtr& context, const std::string& name, cl_channel_type inputType,
                                     cl_channel_type outputType, const Dims& dims)
    : BtfBufferKernel(context, name, {ImageOf(inputType)}, {BufferOf(outputType)}, dims)
{
    m_InputDim = TensorLayout(dims, DataArrangement::BTF_IMAGE, inputType).paddedDims;
    m_OutputDim = dims;
}

Btf2DImageKernel::Btf2DImageKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                                   cl_channel_type type)
    : GPUNeuralNetworkKernel(context, name, {ImageOf(type)}, {ImageOf(type)})
{
    if (dims.size() != 2)
        Raise(ErrorCode::GpuKernelParamInvalid, "Invalid input rank for BTF arranged tensor: ", dims.size());
    m_PackedDepth = Short(PackedChannels(dims[1]));
    // Both sides hold the same matrix, so they share one padded shape: (3, 10) becomes (3, 12) for
    // input and output alike.
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(dims);
}

void Btf2DImageKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, Input(0), Output(0), m_PackedDepth);
}

Btf2DRowKernel::Btf2DRowKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims,
                               const Dims& outputDims, size_t batchIndex, cl_channel_type type)
    : GPUNeuralNetworkKernel(context, name, {ImageOf(type)}, {ImageOf(type)}), m_BatchIndex(batchIndex)
{
    m_InputDim = inputDims;
    m_OutputDim = outputDims;
    // One work item for each packed channel of a single row. The last input dimension serves both
    // directions, as the vector and the matrix have the same feature count. The batch index goes
    // to the program as given, so it must name a row of the matrix.
    m_GlobalKernelDim = {PackedChannels(DlSystem::IndexBackward(inputDims, 0, 0)), 1, 1};
}

void Btf2DRowKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = GreedyLocalRange();
    SetArguments(kernel, Input(0), Output(0), Int(m_BatchIndex));
}

} // namespace DnnRuntime
