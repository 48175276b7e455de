// The interface of every tensor that a kernel reads or writes.
//
// A tensor's memory belongs to the GPU or is mapped for the host. Host-side operations map it, blocking, and leave it
// mapped; only the copy from weights unmaps it again. Around a run the context calls unmapMemory(true) and
// remapMemory(true), which gives back to the host exactly the tensors that it had.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "DnnRuntime/tensors/GpuTensorType.h"
#include "DnnRuntime/tensors/IPlatformTensor.h"

#include <memory>

namespace DnnRuntime {

class CpuFloatTensor;
class GPUContext;
class GpuWeights;
class WeightTransform;

class IGPUTensor : public IPlatformTensor {
public:
    explicit IGPUTensor(const DlSystem::Dims& dims) { SetDims(dims); }
    IGPUTensor(const IGPUTensor&) = delete;
    IGPUTensor& operator=(const IGPUTensor&) = delete;

    // The buffer or the image, to bind as a kernel argument.
    virtual const cl::Memory& getMemory() const = 0;

    // Empty once the context has gone; a tensor does not keep it alive.
    virtual std::shared_ptr<GPUContext> Context() const = 0;

    virtual GpuTensorType MemoryType() const = 0;
    virtual cl_channel_type ScalarType() const = 0;

    // An image's size in pixels. A buffer is one row of its elements.
    virtual size_t getFlattenedWidth() const = 0;
    virtual size_t getFlattenedHeight() const = 0;

    bool isBuffer() const { return MemoryType() == GpuTensorType::Buffer; }
    bool isImage2D() const { return !isBuffer() && getDimensions().size() >= 2; }
    bool isFloat() const { return ScalarType() == CL_FLOAT; }
    bool isHalf() const { return ScalarType() == CL_HALF_FLOAT; }

    bool isSameType(const IGPUTensor& other) const
    {
        return MemoryType() == other.MemoryType() && ScalarType() == other.ScalarType();
    }

    virtual void zeroInit() = 0;

    // For a float buffer this is a view, valid while the tensor lives and stays mapped.
    virtual std::shared_ptr<CpuFloatTensor> asFloatTensor() = 0;

    // The contents without the padding that `dims` leave out.
    virtual std::shared_ptr<CpuFloatTensor> asFloatTensorWithDims(const DlSystem::Dims& dims) = 0;

    virtual void copyFrom(const CpuFloatTensor* host) = 0;

    // Without a transform the weights keep their order and the rest of the tensor becomes zero.
    virtual void copyFrom(const GpuWeights& weights, WeightTransform* transform) = 0;

    // Mapping a mapped tensor and unmapping an unmapped one do nothing.
    virtual void mapMemory(bool nonBlocking) = 0;
    virtual void unmapMemory(bool remapLater) = 0;

    // Maps the tensor if its last unmapping asked for that.
    virtual void remapMemory(bool nonBlocking) = 0;

    virtual bool isMapped() const = 0;

    // Waits for a buffer's last non-blocking map or GL copy. An image's map is awaited through the queue.
    virtual void waitForCompletion() = 0;
};

} // namespace DnnRuntime
