// The base of every kernel class: its tensors, its work sizes, and what later layers may fuse into it.
//
// A class names its program and slots to the constructor, fills in its dimensions, and implements
// SetupKernelArguments. compute/ActivationKernel is a small example.
#pragma once

#include "DnnRuntime/kernels/GPUKernel.h"
#include "DnnRuntime/kernels/KernelArguments.h"
#include "DnnRuntime/kernels/TensorSlots.h"
#include "DnnRuntime/platform/DefaultWorkDim.h"
#include "DnnRuntime/platform/GPUContext.h"
#include "core/network/ActivationFunction.h"

namespace DnnRuntime {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Raise;

class GPUNeuralNetworkKernel : public GPUKernel {
public:
    // Classes whose slots differ in shape override these two.
    Dims GetInputDim(size_t) const override { return m_InputDim; }
    Dims GetOutputDim(size_t) const override { return m_OutputDim; }

    const cl::NDRange& GetGlobalKernelDim() const final { return m_GlobalKernelDim; }
    const cl::NDRange& GetLocalKernelDim() const final { return m_LocalKernelDim; }

    const SlotList& InputSlots() const { return m_Inputs.slots; }
    size_t NumInputs() const final { return m_Inputs.slots.size(); }
    std::shared_ptr<IGPUTensor> GetInputTensor(size_t slot) final;
    void SetInputTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot) override;
    std::shared_ptr<IGPUTensor> CreateInputTensor(size_t slot) override;
    GPUImageTensor* GetImageInput(size_t slot);

    const SlotList& OutputSlots() const { return m_Outputs.slots; }
    size_t NumOutputs() const final { return m_Outputs.slots.size(); }
    std::shared_ptr<IGPUTensor> GetOutputTensor(size_t slot) final;
    void SetOutputTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot) override;
    std::shared_ptr<IGPUTensor> CreateOutputTensor(size_t slot) final;
    GPUImageTensor* GetImageOutput(size_t slot);
    GpuTensorType GetOutputTensorType(size_t slot) const final;
    cl_channel_type GetOutputScalarType(size_t slot) const;

    // What can be fused, in the order in which it is applied: batch norm or PReLU, activation, scaling.
    virtual bool SupportsPreluAndBatchNorm() const { return false; }
    virtual bool UsingPreluOrBatchnorm() const { return false; }
    virtual void SetPreluParameter(const GpuWeights& /*slopes*/) {}
    virtual void SetBatchNormParameters(const GpuWeights& /*scales*/, const GpuWeights& /*shifts*/) {}

    virtual bool SupportsActivationFunctions() const { return false; }
    bool HasActivationFunction() const;
    const DlSystem::ActivationFunction& GetActivationFunction() const { return m_ActivationFunction; }
    void SetActivationFunction(const DlSystem::ActivationFunction& activation);

    virtual bool SupportsOutputScaling() const { return false; }
    float GetOutputScalingFactor() const { return m_OutputScalingFactor; }
    void SetOutputScalingFactor(float factor);

    // Whether other kernels write the rest of the output's channels, which rules out fusing.
    virtual bool GroupsAreUsed() const { return false; }

    virtual bool NeedsHcwImageArrangement() const { return false; }
    virtual void SetOutputInHcw(bool /*inHcw*/, short /*paddingX*/) {}

    // Whether the padding channels of the output are certain to be zero, after all that has been fused.
    bool LeavesPaddingZero() const;

protected:
    GPUNeuralNetworkKernel(std::shared_ptr<GPUContext> context, std::string name, SlotList inputSlots,
                           SlotList outputSlots);

    // Whether the program itself, before any fused activation, computes zero in the padding channels.
    virtual bool WritesZeroPadding() const { return false; }

    // The bound tensors, for SetArguments. These raise GpuBufferNotFound for a missing one, or for no image.
    IGPUTensor& Input(size_t slot);
    IGPUTensor& Output(size_t slot);
    GPUImageTensor& InputImage(size_t slot) { return *GetImageInput(slot); }
    GPUImageTensor& OutputImage(size_t slot) { return *GetImageOutput(slot); }

    // For programs that know of no fold: these also raise GpuInvalidArrangement for a folded image.
    const GPUImageTensor& UnfoldedInput(size_t slot) { return RequireUnfolded(InputImage(slot)); }
    const GPUImageTensor& UnfoldedOutput(size_t slot) { return RequireUnfolded(OutputImage(slot)); }

    // A buffer, or the one behind an image, as three arguments: memory, row pitch and depth, each a PackedExtent.
    using StridedMemory = std::tuple<const cl::Memory&, cl_short, cl_short>;
    StridedMemory InputMemory(size_t slot);
    StridedMemory OutputMemory(size_t slot);
    void SetInputMemory(cl::Kernel& kernel, size_t& argumentIndex, size_t slot);
    void SetOutputMemory(cl::Kernel& kernel, size_t& argumentIndex, size_t slot);

    // The fused activation as the five arguments of ACTIVATION_PARAMETERS.
    template <typename Code = cl_short>
    std::tuple<Code, float, float, float, float> Activation() const
    {
        const DlSystem::ActivationFunction& f = m_ActivationFunction;
        return {static_cast<Code>(f.type), f.a, f.b, f.min_clamp, f.max_clamp};
    }

    // The usual local size for m_GlobalKernelDim, a range of (packed channels, width, height).
    cl::NDRange DefaultLocalRange() const;

    // The largest local size that fits, whether or not it divides.
    cl::NDRange GreedyLocalRange() const
    {
        return ComputeLocalKernelDimGreedy(m_GlobalKernelDim, GetMaxWorkGroupSize());
    }

    // For a range of (n, 1, 1).
    cl::NDRange LinearLocalRange() const;

    // Sets both ranges for one work item per pixel of `image`.
    void CoverPixels(const IGPUTensor& image);

    Dims m_InputDim;
    Dims m_OutputDim;
    cl::NDRange m_GlobalKernelDim;
    cl::NDRange m_LocalKernelDim;

private:
    struct Ports {
        const char* role;
        SlotList slots;
        std::vector<std::shared_ptr<IGPUTensor>> tensors;
    };

    const GPUImageTensor& RequireUnfolded(const GPUImageTensor& image) const;
    void RequireSlot(const Ports& ports, size_t slot, const char* verb, const char* what = "",
                     const char* gap = "") const;
    void Bind(Ports& ports, size_t slot, std::shared_ptr<IGPUTensor> tensor, const Dims& dims, const char* caller);

    Ports m_Inputs;
    Ports m_Outputs;
    DlSystem::ActivationFunction m_ActivationFunction;
    float m_OutputScalingFactor = 1.0f;
};

using KernelPtr = std::shared_ptr<GPUNeuralNetworkKernel>;
using KernelList = std::vector<KernelPtr>;
using ContextPtr = std::shared_ptr<GPUContext>;

// (height, width, padded channels). Raises GpuLayerParamInvalid for any other rank.
Dims PaddedImageDims(const Dims& dims);

// Whether the image of one batch element of these dimensions is folded.
bool IsFolded(const ContextPtr& context, const Dims& dims);

// "float", "half" or "int", as kernel names spell the type; null for any other.
const char* KernelTypeName(cl_channel_type type);

// The type of the images that hold a buffer of `type`: floats are kept in the network's storage type.
cl_channel_type ImageTypeFor(const GPUContext& context, cl_channel_type type);

// (packedChannelsWidth, packedChannelsHeight) as two int arguments: the `fold` of pixel_at().
std::tuple<cl_int, cl_int> FoldOf(const GPUImageTensor& image);

} // namespace DnnRuntime
