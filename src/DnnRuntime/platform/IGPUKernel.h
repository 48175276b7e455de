// One OpenCL launch, as the context, the buffer catalog and the network drive it.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "Infrastructure/Logging/DiagLog/IObject.h"
#include "core/Dims.h"

#include <memory>
#include <string>

namespace DiagLog {
class BasicMetric;
}

namespace DnnRuntime {

class GPUContext;
class GPUKernelSource;
class IGPUTensor;
enum class GpuTensorType : uint8_t;

class IGPUKernel : public DiagLog::IObject {
public:
    // The name of the kernel function, under which its program is registered too.
    virtual const std::string& GetName() const = 0;

    // The dimensions that the tensor of a slot must have.
    virtual DlSystem::Dims GetInputDim(size_t slot) const = 0;
    virtual DlSystem::Dims GetOutputDim(size_t slot) const = 0;
    virtual GpuTensorType GetOutputTensorType(size_t slot) const = 0;

    // A local range without dimensions leaves the choice to the driver.
    virtual const cl::NDRange& GetGlobalKernelDim() const = 0;
    virtual const cl::NDRange& GetLocalKernelDim() const = 0;

    // A slot's tensor is null until it has been set or created.
    virtual size_t NumInputs() const = 0;
    virtual std::shared_ptr<IGPUTensor> GetInputTensor(size_t slot) = 0;
    virtual void SetInputTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot) = 0;
    virtual std::shared_ptr<IGPUTensor> CreateInputTensor(size_t slot) = 0;

    virtual size_t NumOutputs() const = 0;
    virtual std::shared_ptr<IGPUTensor> GetOutputTensor(size_t slot) = 0;
    virtual void SetOutputTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot) = 0;
    virtual std::shared_ptr<IGPUTensor> CreateOutputTensor(size_t slot) = 0;

    // Builds the program.
    virtual void InitKernel() = 0;
    virtual const GPUKernelSource& GetKernelSource() const = 0;

    // Sets the arguments, once, from the tensors bound now. The first launch does it if nobody has.
    virtual void PrepareLaunch() = 0;
    virtual void EnqueueKernel() = 0;

    // These pass their flag to each of the kernel's tensors.
    virtual void UnmapTensors(bool remapLater) = 0;
    virtual void MapTensors(bool nonBlocking) = 0;
    virtual void RemapTensors(bool nonBlocking) = 0;

    // Waits for the last launch, if there was one.
    virtual void WaitForCompletion() = 0;

    virtual std::shared_ptr<GPUContext> GetContext() const = 0;

    // The start and stop of the last launch, in microseconds of the device's clock.
    virtual void GetMetrics(DiagLog::BasicMetric& metric) = 0;
};

} // namespace DnnRuntime
