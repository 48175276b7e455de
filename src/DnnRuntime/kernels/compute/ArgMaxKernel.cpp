/*
 * Finds the position of the smallest or largest value along an axis, which decides the program,
 * the work range and the arguments. get_kernel_variant names the program, the constructors fix
 * dimensions and range, and SetupKernelArguments binds what that program takes. Create also seeds
 * the running best for the first kernel of a batch chain.
 */
#include "DnnRuntime/kernels/compute/ArgMaxKernel.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"

#include <algorithm>
#include <limits>

namespace DnnRuntime {
namespace {

using DlSystem::ArgReductionOpType;
using DlSystem::IndexBackward;

// Axes, counted from the last. Any beyond these is the batch.
constexpr size_t kChannels = 0;
constexpr size_t kWidth = 1;
constexpr size_t kHeight = 2;

// For {1, 8, 6, 32}, axis 3 gives 0, the channels, and axis 1 gives 2, the height. The check also
// keeps the unsigned subtraction from wrapping.
size_t AxisFromEnd(const Dims& dims, size_t axis)
{
    if (axis >= dims.size())
        Raise(ErrorCode::GpuKernelParamInvalid, "There is no axis ", axis, " in ", DlSystem::DimString(dims));
    return dims.size() - 1 - axis;
}

} // namespace

std::string get_kernel_variant(const ArgReductionOpType& op, const ContextPtr& /*context*/, const Dims& dims,
                               size_t axis, cl_channel_type scalarType)
{
    // Other operations must be refused first, or the two-way choice below would treat them as a
    // maximum.
    if (op != ArgReductionOpType::ArgMin && op != ArgReductionOpType::ArgMax)
        Raise(ErrorCode::GpuKernelParamInvalid,
              "Could not determine argreduction operation type kernel for activations scalar type");
    const std::string prefix = op == ArgReductionOpType::ArgMin ? "argreduce_min" : "argreduce_max";

    switch (AxisFromEnd(dims, axis)) {
    case kChannels:
        // Only the channel programs, which are given buffer memory instead of images, have the
        // scalar type in their name. The other axes put no limit on it here.
        if (scalarType != CL_FLOAT && scalarType != CL_HALF_FLOAT)
            Raise(ErrorCode::GpuKernelParamInvalid, "Could not determine argmax kernel for activations scalar type");
        return prefix + "_channel_" + KernelTypeName(scalarType);
    case kWidth: return prefix + "_width";
    case kHeight: return prefix + "_height";
    default: return prefix + "_batch";
    }
}

KernelPtr ArgMaxKernel::Create(const ContextPtr& context, size_t batchIndex, const Dims& inputDims,
                               const Dims& outputDims, const ArgReductionOpType& op, const DlSystem::ArgMaxParms& parms,
                               bool first, cl_channel_type scalarType, cl_channel_type positionType)
{
    auto kernel = std::make_shared<ArgMaxKernel>(context, batchIndex,
                                                 get_kernel_variant(op, context, inputDims, parms.axis, scalarType),
                                                 inputDims, outputDims, parms, scalarType, positionType);
    if (first) {
        using Limits = std::numeric_limits<float>;
        CpuFloatTensor worst(kernel->GetInputDim(1));
        // No float is worse than the seed, so any real value can replace or tie with it. For the
        // maximum this takes lowest(): min() is the smallest positive normal float and would beat
        // input that is all negative.
        std::fill_n(worst.data(), worst.getSize(), op == ArgReductionOpType::ArgMax ? Limits::lowest() : Limits::max());
        kernel->CreateInputTensor(1)->copyFrom(&worst);
        kernel->CreateInputTensor(2)->zeroInit();
    }
    return kernel;
}

// m_AxisFromEnd is initialised before m_AxisSize, so its check rejects a bad axis before
// `inputDims` is indexed with it. m_AxisSize stays unrounded: with 5 channels it is 5, while
// m_InputDim.back() is 8.
ArgMaxKernel::ArgMaxKernel(const ContextPtr& context, size_t batchIndex, const std::string& name, const Dims& inputDims,
                           const Dims& outputDims, const DlSystem::ArgMaxParms& parms, cl_channel_type scalarType,
                           cl_channel_type positionType)
    : GPUNeuralNetworkKernel(context, name, {ImageOf(scalarType), ImageOf(scalarType), ImageOf(positionType)},
                             {ImageOf(positionType), ImageOf(scalarType)}),
      m_BatchIndex(batchIndex), m_AxisFromEnd(AxisFromEnd(inputDims, parms.axis)), m_AxisSize(inputDims[parms.axis])
{
    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);

    // The searched axis gets a single step, as the program receives its length in m_AxisSize. For
    // {8, 6, 32}, the channels give a range of {6, 8, 1} and the height gives {PackedChannels(32),
    // 6, 1}.
    const size_t width = m_AxisFromEnd == kWidth ? 1 : IndexBackward(inputDims, kWidth, 1);
    const size_t height = m_AxisFromEnd == kHeight ? 1 : IndexBackward(inputDims, kHeight, 1);
    if (m_AxisFromEnd == kChannels)
        m_GlobalKernelDim = {width, height, 1};
    else
        m_GlobalKernelDim = {PackedChannels(inputDims.back()), width, height};
}

void ArgMaxKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    if (m_AxisFromEnd == kChannels) {
        const GPUImageTensor& input = UnfoldedInput(0);
        const GPUImageTensor& output = UnfoldedOutput(0);
        // Plain memory carries no layout, so the depths and row pitches go along with it.
        // PackedExtent allows up to 65536, which it passes as 0, where Short would raise above
        // 32767.
        SetArguments(kernel, input.getBufferMemory(), output.getBufferMemory(), PackedExtent(m_InputDim.back()),
                     PackedExtent(m_OutputDim.back()), PackedExtent(input.getRowPitch()),
                     PackedExtent(output.getRowPitch()), PackedExtent(m_AxisSize));
    } else if (m_AxisFromEnd <= kHeight) {
        SetArguments(kernel, Input(0), Output(0), Short(m_AxisSize));
    } else {
        // Only the batch program uses inputs 1 and 2 and output 1. The constructor declares their
        // slots for every axis, but the other branches never bind them.
        SetArguments(kernel, Input(0), Input(1), Input(2), Output(0), Output(1), Short(m_BatchIndex),
                     Short(m_AxisSize));
    }
}

// Empty `dims` make the axis wrap to the largest size_t, which AxisFromEnd refuses.
ArgMaxBufferKernel::ArgMaxBufferKernel(const ContextPtr& context, const Dims& dims, ArgReductionOpType op,
                                       cl_channel_type scalarType)
    : GPUNeuralNetworkKernel(context, get_kernel_variant(op, context, dims, dims.size() - 1, scalarType),
                             {BufferOf(scalarType)}, {BufferOf(CL_SIGNED_INT32)})
{
    m_InputDim = dims;
    // The leading dimensions are flattened: {2, 3, 10} gives 6 positions, and as many rows of
    // work.
    m_OutputDim = {DlSystem::BatchSize(dims, 1)};
    m_GlobalKernelDim = {1, m_OutputDim[0], 1};
}

void ArgMaxBufferKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // To the program, each vector is a row of a single position.
    const cl_short depth = PackedExtent(m_InputDim.back());
    const cl_short single = PackedExtent(1);
    m_LocalKernelDim = DefaultLocalRange();
    // The order is that of the channel branch above: input and output depth, input and output row
    // pitch, axis size. Rows are packed, so pitch equals depth, and vectors of 10 give 10, 1, 10,
    // 1, 10.
    SetArguments(kernel, Input(0), Output(0), depth, single, depth, single, depth);
}

} // namespace DnnRuntime
