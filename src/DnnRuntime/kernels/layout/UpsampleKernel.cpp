/*
 * Chooses and sets up the kernels that spread pooled values back over their windows. The factory
 * compares stride with size to tell overlapping from separate windows and picks one of the
 * template's instances; these differ in the flags they give the shared base, which derives the
 * program name, the global range and the arguments from them.
 */
#include "DnnRuntime/kernels/layout/UpsampleKernel.h"

#include <algorithm>
#include <cstdlib>

namespace DnnRuntime {
namespace {

std::string NameOf(bool overlapping, bool perforated)
{
    return std::string("upsample_") + (perforated ? "perforated_" : "") +
           (overlapping ? "overlapping" : "non_overlapping");
}

// The windows along one axis of the perforated kernel, which also has some behind the input's last.
size_t PerforatedWindows(int64_t input, int64_t output, int64_t size, int64_t start)
{
    // The first term adds the windows needed to cover the start offset, rounded up: input 4,
    // output 8, size 2 and start 1 give 4 + (1 + 1) / 2 = 5. The second term can be negative when
    // the output is small, so the arithmetic stays signed until the maximum, which is never below
    // `input`, is taken.
    return static_cast<size_t>(
        std::max(input + (std::abs(start) + size - 1) / size, (output - (input - 1) * size + start - 1) / size));
}

} // namespace

UpsampleKernelBase::UpsampleKernelBase(const ContextPtr& context, const Dims& inputDims, const Dims& outputDims,
                                       const DlSystem::PoolingParms& parms, bool overlapping, bool perforated,
                                       uint32_t position)
    : GPUNeuralNetworkKernel(context, NameOf(overlapping, perforated),
                             createSlots<ActivationsNDSlot, ImageSlot<unsigned char>>(),
                             createSlots<ActivationsNDSlot>()),
      m_Parms(parms), m_Perforated(perforated), m_Position(position)
{
    if (inputDims.size() != 3 || outputDims.size() != 3)
        Raise(ErrorCode::GpuLayerParamInvalid, "Cannot upsample ", DlSystem::DimString(inputDims), " to ",
              DlSystem::DimString(outputDims));
    // PerforatedWindows divides by the size, so zero has to be refused before the global range is
    // computed.
    if (parms.size_x < 1 || parms.stride_x < 1)
        Raise(ErrorCode::GpuLayerParamInvalid, "Upsample size ", parms.size_x, " and stride ", parms.stride_x,
              " must be at least 1");

    m_InputDim = RoundUp4Back(inputDims);
    // The output's depth comes from the rounded input, as upsampling leaves channels alone; the
    // depth in `outputDims` is not looked at.
    m_OutputDim = {outputDims[0], outputDims[1], m_InputDim[2]};
    // Separate perforated windows have a range of their own, counted in windows. Otherwise
    // overlapping kernels run over output positions, several windows being able to reach the same
    // one, and non-overlapping kernels run over input positions.
    if (perforated && !overlapping)
        m_GlobalKernelDim = {PackedChannels(inputDims[2]),
                             PerforatedWindows(Int(inputDims[1]), Int(outputDims[1]), parms.size_x, parms.PadX()),
                             PerforatedWindows(Int(inputDims[0]), Int(outputDims[0]), parms.size_x, parms.PadY())};
    else
        m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(overlapping ? m_OutputDim : m_InputDim);
}

void UpsampleKernelBase::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    ArgumentSetter arguments = SetArguments(kernel, Input(0));
    // The second argument is either the fixed position or the image of recorded positions. The
    // arguments behind it keep the same order in both cases, with width before height.
    if (m_Perforated)
        arguments.Add(Short(m_Position));
    else
        arguments.Add(Input(1));
    arguments.Add(Output(0), Short(m_InputDim[1]), Short(m_InputDim[0]), Short(m_OutputDim[1]), Short(m_OutputDim[0]),
                  Short(m_Parms.size_x), Short(m_Parms.stride_x), Short(m_Parms.PadX()), Short(m_Parms.PadY()));
}

KernelPtr UpsampleKernelFactory::Create(const DlSystem::LayerDescriptor::Upsample& record, const Dims& inputDims,
                                        const Dims& outputDims) const
{
    const DlSystem::PoolingParms& parms = record.parms;
    // A stride above the size would leave gaps between windows. With that ruled out, a stride that
    // is not smaller equals the size, which is the non-overlapping case below.
    if (parms.stride_x > parms.size_x)
        Raise(ErrorCode::GpuLayerParamInvalid, "Upsample stride ", parms.stride_x, "  must be <= upsample size ",
              parms.size_x, " for upsample kernel");

    const bool overlapping = parms.stride_x < parms.size_x;
    const auto create = record.GetSparseMode()
                            ? (overlapping ? UpsamplePerforatedOverlappingKernel::Create
                                           : UpsamplePerforatedNonOverlappingKernel::Create)
                            : (overlapping ? UpsampleOverlappingKernel::Create : UpsampleNonOverlappingKernel::Create);
    // The perforated kernels put each value at position 0 of its window; the others do not pass
    // this number on to their program.
    return create(m_Context, inputDims, outputDims, parms, 0);
}

} // namespace DnnRuntime
