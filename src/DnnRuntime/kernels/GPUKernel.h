// What every kernel does with OpenCL: build its program, set its arguments once, launch, and report its times.
#pragma once

#include "DnnRuntime/platform/IGPUKernel.h"

namespace DnnRuntime {

class GPUKernel : public IGPUKernel {
public:
    uint64_t getDiagID() const final { return m_DiagID; }
    const std::string& GetName() const final { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    std::shared_ptr<GPUContext> GetContext() const final { return m_Context; }

    void InitKernel() override;
    const GPUKernelSource& GetKernelSource() const final;
    void PrepareLaunch() final { CreateTaskImpl(); }
    void EnqueueKernel() override;
    void UnmapTensors(bool remapLater) override;
    void MapTensors(bool nonBlocking) override;
    void RemapTensors(bool nonBlocking) override;
    void WaitForCompletion() final;
    void GetMetrics(DiagLog::BasicMetric& metric) override;

    // Creates the OpenCL kernel on first use.
    cl::Kernel& GetCLKernel();

    // The device's limit until the OpenCL kernel exists, as it does in SetupKernelArguments; then the kernel's own.
    size_t GetMaxWorkGroupSize() const { return m_MaxWorkGroupSize; }

    // The number by which diagnostic messages name the GPU.
    static constexpr int getDiagRuntime() { return 2; }

protected:
    GPUKernel(std::shared_ptr<GPUContext> context, std::string name);

    // Runs once, before the first launch and before its work sizes are read.
    virtual void SetupKernelArguments(cl::Kernel& kernel) = 0;

    // The OpenCL kernel, ready to launch.
    cl::Kernel& CreateTaskImpl();

    std::shared_ptr<GPUContext> m_Context;

private:
    void ForEachTensor(void (IGPUTensor::*operation)(bool), bool flag);

    bool m_NeedsArgumentSetup = true;
    std::string m_Name;
    cl::Program m_KernelProgram;
    cl::Kernel m_Kernel;
    cl::Event m_Event;
    size_t m_MaxWorkGroupSize;
    DiagLog::GlobalSeqID m_DiagID;
};

} // namespace DnnRuntime
