// The OpenCL context and queue of one network, with its program cache and the facts about the device.
#pragma once

#include "DnnRuntime/platform/GpuTier.h"
#include "DnnRuntime/platform/OpenCL.h"

#include <array>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace DnnRuntime {

class IGpuInitTask;
class IGPUKernel;
class IKernelRepository;

class GPUContext {
public:
    enum class Priority_Hinting_Option { Normal = 2, Low = 4 };

    enum class Performance_Hinting_Option {
        SystemSettings = 6,            // no hint
        PowerSaver = 8,                // the low hint, always
        Default = 10,                  // the normal hint, always
        HighPerformance = 12,          // the high hint while programs are built or kernels run, else the normal one
        SustainedHighPerformance = 14, // no hint
    };

    GPUContext();

    // The two types are CL_FLOAT or CL_HALF_FLOAT. GL sharing is asked for only if both handles are given.
    GPUContext(Priority_Hinting_Option priority, Performance_Hinting_Option performance, cl_channel_type mathType,
               cl_channel_type activationsStorageType, void* glContext = nullptr, void* eglDisplay = nullptr);
    ~GPUContext();

    GPUContext(const GPUContext&) = delete;
    GPUContext& operator=(const GPUContext&) = delete;

    // Whether there is a GPU of a known tier with OpenCL 2.0 or newer. Never raises.
    static bool HaveSupportedDevice();
    static bool HaveGLCLInteropSupportedDevice();

    const cl::Context& GetContext() const { return m_Ctx; }
    const cl::CommandQueue& GetCommandQueue() const { return m_CmdQueue; }
    const cl::Device& GetDevice() const { return m_Devs[0]; }

    cl_channel_type MathType() const { return m_MathType; }
    cl_channel_type ActivationsStorageType() const { return m_ActivationsStorageType; }

    GpuTier GetDeviceTier() const { return m_DeviceTier; }
    bool IsDeviceTierVELM() const;
    unsigned GetOpenCLVersion() const { return m_OpenCLVersion; } // major << 16 | minor
    bool IsOpenCL2OrNewer() const { return m_OpenCLVersion >= 0x20000; }
    size_t GetImage2dMaxWidth() const { return m_Image2dMaxWidth; }
    size_t GetImage2dMaxHeight() const { return m_Image2dMaxHeight; }
    size_t GetMaxWorkGroupSize() const { return m_MaxWorkGroupSize; }
    cl_ulong GetLocalMemSize() const { return m_LocalMemSize; }

    // A negative part matches anything.
    bool CompilerVersionIs(short major, short minor, short patch, short build) const;

    // Bracket work for which the performance option wants another hint. A hint that fails is only logged.
    void RequestPerf();
    void RevokePerf();

    // Keeps the binaries of programs built from text. Not owned; may be null.
    void SetKernelRepository(IKernelRepository* repository) { m_KernelRepository = repository; }

    // Programs are cached by name alone: a second call gives the first program, whatever it passes.
    cl::Program BuildProgramFromBinary(const std::string& name, const unsigned char* binary, size_t size);
    cl::Program BuildProgramFromSource(const std::string& name, const char* text, size_t size);
    bool UsingBinaryKernels() const;
    bool UsingSourceKernels() const;

    // Returns when the GPU has run them all and the host has its mapped tensors back.
    void ExecuteKernels(const std::vector<std::shared_ptr<IGPUKernel>>& kernels);
    void WaitForGPUCompletion();

    // Launches the task now. CompleteInitTasks completes those added, in order; wait for the GPU before it.
    void AddInitTask(std::shared_ptr<IGpuInitTask> task);
    void CompleteInitTasks();

    // Drops the tasks of a network that was never finished. They hold kernels, and kernels hold their context.
    void AbandonInitTasks();

private:
    void CreateContext(Priority_Hinting_Option priority, void* glContext, void* eglDisplay);
    void ReadDeviceFactsOnce();
    static void ParseCompilerVersion(const std::string& driverVersion);

    template <typename Build>
    cl::Program CachedProgram(const std::string& name, Build build);
    cl::Program Compile(cl_program created, const char* options) const;
    cl::Program LoadBinary(const unsigned char* binary, size_t size) const;
    void StoreBinary(const std::string& key, const cl::Program& program) const;

    cl::Context m_Ctx;
    std::vector<cl::Device> m_Devs;
    cl::CommandQueue m_CmdQueue;
    IKernelRepository* m_KernelRepository = nullptr;
    std::recursive_mutex m_BuildMutex;
    std::recursive_mutex m_ExecMutex;
    cl_channel_type m_MathType;
    cl_channel_type m_ActivationsStorageType;
    Performance_Hinting_Option m_PerfOption;
    cl_uint m_PerfHint;
    bool m_PerfHintApplied;
    std::map<std::string, cl::Program> m_Programs;
    std::vector<std::shared_ptr<IGpuInitTask>> m_InitTasks;

    // Read by the first context of the process and constant from then on.
    static inline std::array<size_t, 3> m_MaxWorkItemSizes{};
    static inline size_t m_MaxWorkGroupSize = 0;
    static inline size_t m_Image2dMaxWidth = 0;
    static inline size_t m_Image2dMaxHeight = 0;
    static inline size_t m_Image3dMaxWidth = 0;
    static inline size_t m_Image3dMaxHeight = 0;
    static inline size_t m_Image3dMaxDepth = 0;
    static inline cl_ulong m_LocalMemSize = 0;
    static inline cl_uint m_MaxConstantArgs = 0;
    static inline cl_ulong m_MaxConstantBufferSize = 0;
    static inline GpuTier m_DeviceTier = GpuTier::Unknown;
    static inline unsigned m_OpenCLVersion = 0;
    static inline std::array<short, 4> m_CompilerVersion{};
};

} // namespace DnnRuntime
