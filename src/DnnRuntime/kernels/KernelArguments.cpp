/*
 * Passes arguments to clSetKernelArg at a running index that moves on only after a success, so
 * callers must add them in the program's parameter order.
 */
#include "DnnRuntime/kernels/KernelArguments.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/tensors/IGPUTensor.h"

namespace DnnRuntime {

void ArgumentSetter::Set(const IGPUTensor& tensor)
{
    Set(tensor.getMemory());
}

void ArgumentSetter::Set(const IGPUTensor* optionalBuffer)
{
    // A null cl_mem still takes up its index, so the arguments after it keep their positions.
    SetMemory(optionalBuffer ? optionalBuffer->getMemory()() : nullptr);
}

void ArgumentSetter::SetBytes(size_t size, const void* value)
{
    const cl_int status = clSetKernelArg(m_Kernel(), static_cast<cl_uint>(m_Index), size, value);
    if (status != CL_SUCCESS) {
        const std::string statement = DlSystem::JoinText("clSetKernelArg of argument ", m_Index, ", ", size, " bytes");
        CheckCl(status, DlSystem::ErrorCode::GpuOpenClCheckFailed, "SetupKernelArguments", statement.c_str());
    }
    ++m_Index;
}

} // namespace DnnRuntime
