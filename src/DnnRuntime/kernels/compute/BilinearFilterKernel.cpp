/*
 * Binds the bilinear resize arguments in the program's order: scales go width first, but input
 * sizes go height first.
 */
#include "DnnRuntime/kernels/compute/BilinearFilterKernel.h"

namespace DnnRuntime {

void BilinearFilterKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    SetArguments(kernel, Input(0), Output(0), m_Width.scale, m_Height.scale, Short(m_MaintainAspectRatio),
                 Int(m_Height.input), Int(m_Width.input), m_PadValue, Short(m_AlignCorners));
}

} // namespace DnnRuntime
