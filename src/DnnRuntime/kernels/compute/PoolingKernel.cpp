/*
 * Sets up one pooling pass over an (H, W, C) image. The pooling type selects the program in Create
 * and later decides which optional arguments are added, so the two choices have to stay in step.
 */
#include "DnnRuntime/kernels/compute/PoolingKernel.h"

namespace DnnRuntime {
namespace {

using DlSystem::DimString;
using DlSystem::PoolingType;

constexpr int64_t kMaxRememberedCells = 256; // a position is one byte

const SlotList s_InputSlots = createSlots<ActivationsNDSlot>();
// Slot 1 is declared for every pooling type, but it is bound only when positions are remembered.
const SlotList s_OutputSlots = createSlots<ActivationsNDSlot, ImageSlot<unsigned char>>();

const char* KernelName(PoolingType type)
{
    switch (type) {
    case PoolingType::Max: return "max_pooling";
    case PoolingType::Average: return "avg_pooling";
    case PoolingType::MaxWithPositions: return "max_pooling_remember_positions";
    case PoolingType::L2: return "l2_pooling";
    }
    // Reached only by a value that is none of the cases above, such as one cast from an integer.
    Raise(ErrorCode::GpuKernelParamInvalid, "Invalid pooling operation");
}

} // namespace

std::shared_ptr<PoolingKernel> PoolingKernel::Create(const ContextPtr& context, const Dims& inputDims,
                                                     const Dims& outputDims, const DlSystem::PoolingParms& parms)
{
    return std::make_shared<PoolingKernel>(context, KernelName(parms.type), inputDims, outputDims, parms);
}

PoolingKernel::PoolingKernel(const ContextPtr& context, const std::string& name, const Dims& inputDims,
                             const Dims& outputDims, const DlSystem::PoolingParms& parms)
    : GPUNeuralNetworkKernel(context, name, s_InputSlots, s_OutputSlots), m_Parms(parms)
{
    // Channels are compared before rounding, so 5 into 8 is refused although both would be padded
    // to 8.
    if (inputDims.size() != 3 || outputDims.size() != 3 || inputDims.back() != outputDims.back())
        Raise(ErrorCode::GpuTensorDimsInvalid, "Cannot pool ", DimString(inputDims), " into ", DimString(outputDims));
    // Widening before the multiplication keeps the product from overflowing. A 16 x 16 window just
    // passes with 256 cells, while 17 x 16 has 272 and raises.
    if (parms.type == PoolingType::MaxWithPositions && int64_t{parms.size_x} * parms.size_y > kMaxRememberedCells)
        Raise(ErrorCode::GpuKernelParamInvalid, "Cannot remember positions in a window of more than ",
              kMaxRememberedCells, " cells");

    m_InputDim = RoundUp4Back(inputDims);
    m_OutputDim = RoundUp4Back(outputDims);
    m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(m_OutputDim);
}

void PoolingKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    ArgumentSetter arguments = SetArguments(kernel, Input(0), Output(0));
    // The position image comes directly after the main output and moves all later arguments back
    // by one.
    if (m_Parms.type == PoolingType::MaxWithPositions)
        arguments.Add(Output(1));
    arguments.Add(Short(m_InputDim[1]), Short(m_InputDim[0]), Short(m_Parms.size_x), Short(m_Parms.size_y),
                  Short(m_Parms.stride_x), Short(m_Parms.stride_y), Short(m_Parms.PadX()), Short(m_Parms.PadY()));
    // Only the types that average need to know whether padded cells count; a maximum does not
    // depend on it.
    if (m_Parms.type == PoolingType::Average || m_Parms.type == PoolingType::L2)
        arguments.Add(Short(m_Parms.pool_region_include_padding));
    // L2 pooling reports no activation support, so its argument list ends with the padding flag.
    if (SupportsActivationFunctions())
        arguments.Add(Activation());
}

} // namespace DnnRuntime
