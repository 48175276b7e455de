/*
 * Applies a scale, a shift and a power to each element, with a separate program for a power of
 * one.
 */
#include "DnnRuntime/kernels/compute/PowerKernel.h"

namespace DnnRuntime {
namespace {

const SlotList s_InOutSlots = createSlots<ActivationsNDSlot>();

} // namespace

KernelPtr PowerKernel::Create(const ContextPtr& context, const Dims& dims, const DlSystem::PowerParms& parms)
{
    // The comparison is exact: 0.999 still takes the general program. Both programs receive the
    // same arguments, including the power.
    return std::make_shared<PowerKernel>(context, parms.power == 1.0f ? "power_no_pow" : "power_general", dims, parms);
}

PowerKernel::PowerKernel(const ContextPtr& context, const std::string& name, const Dims& dims,
                         const DlSystem::PowerParms& parms)
    : GPUNeuralNetworkKernel(context, name, s_InOutSlots, s_InOutSlots), m_Parms(parms)
{
    m_InputDim = m_OutputDim = RoundUp4Back(dims);
}

void PowerKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    // The constructor sets no work size. It is taken from the output, which must be attached by
    // now.
    CoverPixels(Output(0));
    SetArguments(kernel, Input(0), Output(0), m_Parms.scale, m_Parms.shift, m_Parms.power);
}

} // namespace DnnRuntime
