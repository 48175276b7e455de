/*
 * Takes a kernel from its source to a finished launch. InitKernel has to come first, since it
 * builds the program from which GetCLKernel makes the OpenCL kernel on first use. CreateTaskImpl
 * then sets the arguments once, and EnqueueKernel launches and keeps the event that
 * WaitForCompletion and GetMetrics read.
 */
#include "DnnRuntime/kernels/GPUKernel.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/platform/GPUContext.h"
#include "DnnRuntime/platform/GPUKernelSourceRegistry.h"
#include "DnnRuntime/tensors/IGPUTensor.h"
#include "Infrastructure/Logging/DiagLog/DiagLogTypes.pb.h"
#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {

// m_Context is declared before m_MaxWorkGroupSize and so is initialized first; the limit is read
// through the member because the parameter has been moved from.
GPUKernel::GPUKernel(std::shared_ptr<GPUContext> context, std::string name)
    : m_Context(std::move(context)), m_Name(std::move(name)), m_MaxWorkGroupSize(m_Context->GetMaxWorkGroupSize())
{}

// The name selects the source and is also the kernel function's name in GetCLKernel, so SetName
// has to precede InitKernel.
const GPUKernelSource& GPUKernel::GetKernelSource() const
{
    return GPUKernelSourceRegistry::GetInstance().Get({m_Name, m_Context->GetDeviceTier()});
}

void GPUKernel::InitKernel()
{
    m_KernelProgram = GetKernelSource().BuildProgram(*m_Context);
}

cl::Kernel& GPUKernel::GetCLKernel()
{
    if (!m_Kernel()) {
        cl::Kernel kernel;
        size_t limit = 0;
        DNN_RUNTIME_CL_CHECK_ERROR(kernel =
                                       cl::Kernel(m_KernelProgram, m_Name.c_str(), &DNN_RUNTIME_CL_CHECK_ERROR_VAR));
        DNN_RUNTIME_CL_CHECK_ERROR(limit = kernel.getWorkGroupInfo<CL_KERNEL_WORK_GROUP_SIZE>(
                                       m_Context->GetDevice(), &DNN_RUNTIME_CL_CHECK_ERROR_VAR));
        // The members change only after both calls, so an exception before this point leaves the
        // next call to start afresh.
        m_Kernel = std::move(kernel);
        m_MaxWorkGroupSize = limit;
    }
    return m_Kernel;
}

cl::Kernel& GPUKernel::CreateTaskImpl()
{
    cl::Kernel& kernel = GetCLKernel();
    // Nothing sets the flag again, so tensors and fused parameters must be final by the first
    // call. If the setup throws, the flag stays set.
    if (m_NeedsArgumentSetup) {
        SetupKernelArguments(kernel);
        m_NeedsArgumentSetup = false;
    }
    return kernel;
}

void GPUKernel::EnqueueKernel()
{
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s: %s", __func__, m_Name.c_str());
    const cl::Kernel& kernel = CreateTaskImpl();
    // Each launch replaces the event, so waiting and metrics concern the latest launch only.
    DNN_RUNTIME_CL_CHECK(m_Context->GetCommandQueue().enqueueNDRangeKernel(kernel, cl::NullRange, GetGlobalKernelDim(),
                                                                           GetLocalKernelDim(), nullptr, &m_Event));
}

void GPUKernel::ForEachTensor(void (IGPUTensor::*operation)(bool), bool flag)
{
    const auto apply = [&](const std::shared_ptr<IGPUTensor>& tensor) {
        if (tensor)
            (*tensor.*operation)(flag);
    };
    for (size_t slot = 0; slot < NumInputs(); ++slot)
        apply(GetInputTensor(slot));
    for (size_t slot = 0; slot < NumOutputs(); ++slot)
        apply(GetOutputTensor(slot));
}

void GPUKernel::UnmapTensors(bool remapLater)
{
    ForEachTensor(&IGPUTensor::unmapMemory, remapLater);
}

void GPUKernel::MapTensors(bool nonBlocking)
{
    ForEachTensor(&IGPUTensor::mapMemory, nonBlocking);
}

void GPUKernel::RemapTensors(bool nonBlocking)
{
    ForEachTensor(&IGPUTensor::remapMemory, nonBlocking);
}

void GPUKernel::WaitForCompletion()
{
    // Before the first launch there is no event, and nothing to wait for.
    if (m_Event())
        DNN_RUNTIME_CL_CHECK(m_Event.wait());
}

void GPUKernel::GetMetrics(DiagLog::BasicMetric& metric)
{
    if (!m_Event())
        return;
    constexpr cl_ulong kNanosecondsPerMicrosecond = 1000;
    cl_ulong start = 0;
    cl_ulong end = 0;
    // OpenCL has these times only for a finished command on a queue with profiling enabled.
    DNN_RUNTIME_CL_CHECK_ERROR(
        start = m_Event.getProfilingInfo<CL_PROFILING_COMMAND_START>(&DNN_RUNTIME_CL_CHECK_ERROR_VAR));
    DNN_RUNTIME_CL_CHECK_ERROR(end =
                                   m_Event.getProfilingInfo<CL_PROFILING_COMMAND_END>(&DNN_RUNTIME_CL_CHECK_ERROR_VAR));
    // Each time is rounded down by itself: 1999 and 5000 nanoseconds become 1 and 5, a span of 4
    // for 3.001 microseconds.
    metric.set_starttime(start / kNanosecondsPerMicrosecond);
    metric.set_stoptime(end / kNanosecondsPerMicrosecond);
}

} // namespace DnnRuntime
