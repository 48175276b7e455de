/*
 * Sets up OpenCL for one network on the first GPU of the first platform, then runs the network's
 * kernels and waits for them. Construction goes from context to device list to device facts to
 * queue, and each step uses the one before. The facts are static, so later contexts of the process
 * reuse what the first one read. RequestPerf and RevokePerf bracket the setup and each run, and
 * two members remember which hint is in force. Running and waiting share one recursive mutex,
 * while the list of init tasks has no lock and needs callers that take turns.
 */
#include "DnnRuntime/platform/GPUContext.h"

#include "DnnRuntime/platform/ClStatus.h"
#include "DnnRuntime/platform/IGPUKernel.h"
#include "DnnRuntime/platform/IGpuInitTask.h"
#include "Infrastructure/Logging/Log.h"

#include <algorithm>
#include <cstring>
#include <sstream>

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;
using Performance = GPUContext::Performance_Hinting_Option;

// Asks for one entry, so further platforms are ignored. `failure` is the message of the error
// raised when the query fails.
cl_platform_id FirstPlatform(const char* failure)
{
    cl_platform_id platform = nullptr;
    CheckCl(clGetPlatformIDs(1, &platform, nullptr), ErrorCode::GpuOpenClCheckFailed, failure);
    return platform;
}

cl_device_id FirstGpu(cl_platform_id platform, const char* failure)
{
    cl_device_id device = nullptr;
    CheckCl(clGetDeviceIDs(platform, CL_DEVICE_TYPE_GPU, 1, &device, nullptr), ErrorCode::GpuOpenClCheckFailed,
            failure);
    return device;
}

// Options without a case of their own, such as Default, get the normal hint.
cl_uint WorkingHint(Performance option)
{
    switch (option) {
    case Performance::HighPerformance:
    case Performance::SustainedHighPerformance: return CL_PERF_HINT_HIGH_VNDX;
    case Performance::PowerSaver: return CL_PERF_HINT_LOW_VNDX;
    default: return CL_PERF_HINT_NORMAL_VNDX;
    }
}

} // namespace

GPUContext::GPUContext() : GPUContext(Priority_Hinting_Option::Normal, Performance::SystemSettings, CL_FLOAT, CL_FLOAT)
{}

// The flag's first value decides how the hints behave. PowerSaver and Default start as not
// applied, so the first RequestPerf sets their hint, and it stays because RevokePerf acts for
// HighPerformance alone. The other options start as applied, so the RequestPerf below makes no
// call. For HighPerformance the RevokePerf at the end then sets the normal hint and clears the
// flag, and from then on each bracket switches to high and back.
GPUContext::GPUContext(Priority_Hinting_Option priority, Performance performance, cl_channel_type mathType,
                       cl_channel_type activationsStorageType, void* glContext, void* eglDisplay)
    : m_MathType(mathType), m_ActivationsStorageType(activationsStorageType), m_PerfOption(performance),
      m_PerfHint(CL_PERF_HINT_HIGH_VNDX),
      m_PerfHintApplied(performance != Performance::PowerSaver && performance != Performance::Default)
{
    CreateContext(priority, glContext, eglDisplay);

    const cl_int status = m_Ctx.getInfo(CL_CONTEXT_DEVICES, &m_Devs);
    // A query that succeeds with an empty list counts as a failure too, since m_Devs[0] is used
    // from here on without another check.
    CheckCl(status == CL_SUCCESS && m_Devs.empty() ? CL_DEVICE_NOT_FOUND : status, ErrorCode::GpuOpenClCheckFailed,
            "Failed to query OpenCL device.");

    RequestPerf();
    ReadDeviceFactsOnce();
    // Only profiling is asked for, so the queue runs commands in the order they are enqueued.
    // ExecuteKernels depends on this: a kernel can read what an earlier one wrote without waiting
    // on events.
    DNN_RUNTIME_CL_CHECK_ERROR(
        m_CmdQueue = cl::CommandQueue(m_Ctx, m_Devs[0], CL_QUEUE_PROFILING_ENABLE, &DNN_RUNTIME_CL_CHECK_ERROR_VAR));
    RevokePerf();
}

GPUContext::~GPUContext()
{
    // An exception that left a destructor would end the process, so one from the wait stops here.
    try {
        WaitForGPUCompletion();
    } catch (const std::exception&) {
        // Already logged, and the driver keeps alive whatever its queue still uses.
    }
    // Waits until a thread that is still running kernels or building a program has let go of its
    // mutex, before the members are destroyed.
    const std::lock_guard execution(m_ExecMutex);
    const std::lock_guard building(m_BuildMutex);
}

void GPUContext::CreateContext(Priority_Hinting_Option priority, void* glContext, void* eglDisplay)
{
    cl_platform_id platform = FirstPlatform("Failed to query OpenCL platform.");
    cl_device_id device = FirstGpu(platform, "Failed to query OpenCL device.");
    const bool shareWithGl = glContext && eglDisplay;

    using Properties = std::vector<cl_context_properties>;
    const auto property = [](const void* handle) { return reinterpret_cast<cl_context_properties>(handle); };
    const auto create = [&](Properties properties) {
        if (shareWithGl)
            properties.insert(properties.end(),
                              {CL_GL_CONTEXT_KHR, property(glContext), CL_EGL_DISPLAY_KHR, property(eglDisplay)});
        // OpenCL reads the list up to a 0. If the 0 is the only entry, nothing was asked for, and
        // null is passed in place of the list.
        properties.push_back(0);
        cl_int status = CL_SUCCESS;
        m_Ctx = cl::Context(clCreateContext(properties.size() > 1 ? properties.data() : nullptr, 1, &device, nullptr,
                                            nullptr, &status));
        return status;
    };
    const char* const failure = "Failed to create OpenCL context for device.";

    if (priority == Priority_Hinting_Option::Low) {
        DEBUG_LOG(DNN_RUNTIME, INFO, "Creating CL context with priority hint %d", int{CL_PRIORITY_HINT_LOW_VNDX});
        const cl_int status = create({CL_CONTEXT_PRIORITY_HINT_VNDX, CL_PRIORITY_HINT_LOW_VNDX});
        // Only CL_INVALID_VALUE is taken to mean that the driver does not accept the hint, and
        // leads on to a context without one. Any other status is final: success returns, and an
        // error raises.
        if (status != CL_INVALID_VALUE) {
            CheckCl(status, ErrorCode::GpuOpenClCheckFailed, failure);
            return;
        }
        DEBUG_LOG(DNN_RUNTIME, WARN,
                  "Creating CL context with priority hint failed, fallback to not specifying priority");
    }

    DEBUG_LOG(DNN_RUNTIME, INFO, "Creating CL context");
    if (shareWithGl) {
        CheckCl(create({CL_CONTEXT_PLATFORM, property(platform)}), ErrorCode::GpuOpenClCheckFailed, failure);
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "CLGL Context created successfully");
    } else {
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "GPU Context created without glconfig info");
        CheckCl(create({}), ErrorCode::GpuOpenClCheckFailed, failure);
    }
}

// Reads one fact of the device into `target` and logs it with the format and arguments that follow.
#define READ_FACT(target, query, format, ...)                                                                          \
    do {                                                                                                               \
        CheckCl(m_Devs[0].getInfo(query, &(target)), ErrorCode::GpuOpenClFunctionFailed, __func__,                     \
                #target " = m_Devs[0].getInfo<" #query ">(&DNN_RUNTIME_CL_CHECK_ERROR_VAR)");                          \
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, #query " = " format, __VA_ARGS__);                                              \
    } while (false)

// NOLINTBEGIN(bugprone-lambda-function-name): failures are logged under the name "operator()"
void GPUContext::ReadDeviceFactsOnce()
{
    // If this raises, the static stays uninitialised and the next context tries again.
    [[maybe_unused]] static const bool read = [this] {
        std::string deviceName;
        READ_FACT(deviceName, CL_DEVICE_NAME, "%s", deviceName.c_str());

        std::string driverVersion;
        READ_FACT(driverVersion, CL_DRIVER_VERSION, "%s", driverVersion.c_str());
        ParseCompilerVersion(driverVersion);

        std::string devVersion;
        READ_FACT(devVersion, CL_DEVICE_VERSION, "%s", devVersion.c_str());
        ParseDeviceVersion(devVersion, m_DeviceTier, m_OpenCLVersion);
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Detected device tier: %s", GpuTierEnumToString(m_DeviceTier));

        // at() raises if the device reports fewer than three dimensions, where [] would read past
        // the end.
        std::vector<size_t> maxWorkDim;
        READ_FACT(maxWorkDim, CL_DEVICE_MAX_WORK_ITEM_SIZES, "(%zd, %zd, %zd)", maxWorkDim.at(0), maxWorkDim.at(1),
                  maxWorkDim.at(2));
        m_MaxWorkItemSizes = {maxWorkDim.at(0), maxWorkDim.at(1), maxWorkDim.at(2)};

        READ_FACT(m_MaxWorkGroupSize, CL_DEVICE_MAX_WORK_GROUP_SIZE, "%zd", m_MaxWorkGroupSize);
        READ_FACT(m_Image2dMaxWidth, CL_DEVICE_IMAGE2D_MAX_WIDTH, "%zd", m_Image2dMaxWidth);
        READ_FACT(m_Image2dMaxHeight, CL_DEVICE_IMAGE2D_MAX_HEIGHT, "%zd", m_Image2dMaxHeight);
        READ_FACT(m_Image3dMaxWidth, CL_DEVICE_IMAGE3D_MAX_WIDTH, "%zd", m_Image3dMaxWidth);
        READ_FACT(m_Image3dMaxHeight, CL_DEVICE_IMAGE3D_MAX_HEIGHT, "%zd", m_Image3dMaxHeight);
        READ_FACT(m_Image3dMaxDepth, CL_DEVICE_IMAGE3D_MAX_DEPTH, "%zd", m_Image3dMaxDepth);
        READ_FACT(m_LocalMemSize, CL_DEVICE_LOCAL_MEM_SIZE, "%lu", m_LocalMemSize);
        READ_FACT(m_MaxConstantArgs, CL_DEVICE_MAX_CONSTANT_ARGS, "%u", m_MaxConstantArgs);
        READ_FACT(m_MaxConstantBufferSize, CL_DEVICE_MAX_CONSTANT_BUFFER_SIZE, "%lu", m_MaxConstantBufferSize);

        cl_uint addrBits = 0;
        READ_FACT(addrBits, CL_DEVICE_ADDRESS_BITS, "%zd\n", size_t{addrBits});
        return true;
    }();
}

// NOLINTEND(bugprone-lambda-function-name)

#undef READ_FACT

void GPUContext::ParseCompilerVersion(const std::string& driverVersion)
{
    const size_t separator = driverVersion.find_last_of(" E");
    if (separator == std::string::npos) {
        DEBUG_LOG(DNN_RUNTIME, WARN, "Could not parse OpenCL compiler version from driver version");
        return;
    }

    std::istringstream parts(driverVersion.substr(separator + 1));
    for (short& part : m_CompilerVersion) {
        std::string text;
        std::getline(parts, text, '.');
        // Drops whatever follows the leading digits, so "12-rc" counts as 12. A part that is
        // missing or has no leading digit becomes 0, as strtoul gives 0 for an empty string. Base
        // 10 is explicit because "031" would otherwise be read as octal.
        const std::string digits = text.substr(0, text.find_first_not_of("0123456789"));
        part = static_cast<short>(std::strtoul(digits.c_str(), nullptr, 10));
    }
    const auto [major, minor, patch, build] = m_CompilerVersion;
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Got compiler version %d.%d.%d.%d", major, minor, patch, build);
}

bool GPUContext::CompilerVersionIs(short major, short minor, short patch, short build) const
{
    const std::array wanted{major, minor, patch, build};
    return std::equal(wanted.begin(), wanted.end(), m_CompilerVersion.begin(),
                      [](short part, short actual) { return part < 0 || part == actual; });
}

bool GPUContext::IsDeviceTierVELM() const
{
    // Tiers are listed one by one, so one that is added to the enum does not count here until it
    // is added to the list as well.
    constexpr std::array kVelm{GpuTier::G11_64, GpuTier::G13_64, GpuTier::G14_64, GpuTier::G15_64,
                               GpuTier::G16_64, GpuTier::G17_64, GpuTier::G18_64};
    return std::find(kVelm.begin(), kVelm.end(), m_DeviceTier) != kVelm.end();
}

bool GPUContext::HaveSupportedDevice()
{
    cl_platform_id platform = nullptr;
    // Without a platform the answer is a plain false, with no context tried and no error logged
    // here.
    if (clGetPlatformIDs(1, &platform, nullptr) != CL_SUCCESS)
        return false;
    try {
        // Builds a whole default context, since the tier and version are known only after its
        // constructor has read them. OpenCL 1.2 is 0x10002 and fails the test against 0x20000. The
        // context is gone again on return.
        const GPUContext context;
        return context.IsOpenCL2OrNewer() && context.GetDeviceTier() != GpuTier::Unknown;
    } catch (const std::exception& error) {
        DEBUG_LOG(DNN_RUNTIME, ERROR, "GPUContext error checking supported devices %s", error.what());
    } catch (...) {
        DEBUG_LOG(DNN_RUNTIME, ERROR, "GPUContext Unknown exception, error checking supported devices");
    }
    return false;
}

// Raises if the platform, the device or the length of the extension list cannot be read, unlike
// HaveSupportedDevice, which answers false. Only a failure to read the list itself gives false
// here.
bool GPUContext::HaveGLCLInteropSupportedDevice()
{
    cl_device_id device = FirstGpu(FirstPlatform("Failed to get platform id for GLCL supported."),
                                   "Failed to get device id for GLCL supported.");
    size_t size = 0;
    CheckCl(clGetDeviceInfo(device, CL_DEVICE_EXTENSIONS, 0, nullptr, &size), ErrorCode::GpuOpenClCheckFailed,
            "Failed to get Device Info for GLCL supported.");

    // The reported size includes the terminating null, so the buffer has room for all that the
    // second query writes.
    std::string extensions(size, '\0');
    return clGetDeviceInfo(device, CL_DEVICE_EXTENSIONS, size, extensions.data(), nullptr) == CL_SUCCESS &&
           extensions.find("cl_khr_gl_sharing") != std::string::npos;
}

void GPUContext::RequestPerf()
{
    // Repeated calls cost nothing once the hint is in force. After a failure the flag stays false,
    // so the next call tries again.
    if (m_PerfHintApplied)
        return;
    const cl_uint hint = WorkingHint(m_PerfOption);
    if (const cl_int status = clSetPerfHintVNDX(m_Ctx(), hint); status != CL_SUCCESS) {
        DEBUG_LOG(DNN_RUNTIME, WARN, "Request performance hint failed. Error code: %d", status);
        return;
    }
    m_PerfHintApplied = true;
    m_PerfHint = hint;
}

void GPUContext::RevokePerf()
{
    // The other options either keep their hint for the life of the context or never set one.
    // Clearing the flag below is what makes the next RequestPerf ask for the high hint again.
    if (m_PerfOption != Performance::HighPerformance)
        return;
    if (const cl_int status = clSetPerfHintVNDX(m_Ctx(), CL_PERF_HINT_NORMAL_VNDX); status != CL_SUCCESS) {
        DEBUG_LOG(DNN_RUNTIME, WARN, "Revoking high performance hint failed. Error code: %d", status);
        return;
    }
    m_PerfHintApplied = false;
    m_PerfHint = CL_PERF_HINT_NORMAL_VNDX;
}

void GPUContext::ExecuteKernels(const std::vector<std::shared_ptr<IGPUKernel>>& kernels)
{
    // Held until the end, so runs from several threads do not mix their commands in the queue.
    // WaitForGPUCompletion locks the same mutex again, which is why it is recursive.
    const std::lock_guard lock(m_ExecMutex);
    RequestPerf();
    // OpenCL leaves it undefined what a kernel sees in memory that the host has mapped for
    // writing, so all tensors are unmapped before the first kernel is enqueued.
    for (const auto& kernel : kernels)
        kernel->UnmapTensors(true);
    for (size_t i = 0; i < kernels.size(); ++i) {
        kernels[i]->EnqueueKernel();
        // Lets the GPU start while the rest is enqueued. A failure shows in the flush of the final wait.
        if (i == 0)
            m_CmdQueue.flush();
    }
    // Remapping waits until the last kernel is enqueued, because a later kernel may still use the
    // tensors of an earlier one. The wait below must follow it, so that the host finds the results
    // in place.
    for (const auto& kernel : kernels)
        kernel->RemapTensors(true);
    WaitForGPUCompletion();
    RevokePerf();
}

void GPUContext::WaitForGPUCompletion()
{
    const std::lock_guard lock(m_ExecMutex);
    DNN_RUNTIME_CL_CHECK(m_CmdQueue.flush());
    DNN_RUNTIME_CL_CHECK(m_CmdQueue.finish());
}

void GPUContext::AddInitTask(std::shared_ptr<IGpuInitTask> task)
{
    // Launches before adding, so a task whose launch raises is not in the list and will not be
    // completed.
    task->launch();
    m_InitTasks.push_back(std::move(task));
}

void GPUContext::CompleteInitTasks()
{
    // If a task raises, the list is left as it was, including the tasks already completed.
    // AbandonInitTasks can then drop them.
    for (const auto& task : m_InitTasks)
        task->complete();
    // The tasks hold kernels, which hold this context, so a list left filled would keep the
    // context alive.
    m_InitTasks.clear();
}

void GPUContext::AbandonInitTasks()
{
    m_InitTasks.clear();
}

} // namespace DnnRuntime
