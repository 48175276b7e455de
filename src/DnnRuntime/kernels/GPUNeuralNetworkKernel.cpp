/*
 * Keeps a kernel's tensors, one per slot, along with its fused activation and scaling factor, and
 * derives work sizes from its global range. A tensor passes the slot check and the slot's own
 * validation before it is stored. When the arguments are set, a derived class reads the tensors
 * back through Input, Output and their image variants, which raise if a slot is still empty. The
 * free functions at the end deal with padded dimensions, folded images and element types.
 */
#include "DnnRuntime/kernels/GPUNeuralNetworkKernel.h"

#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {
namespace {

using ActFunc = DlSystem::ActivationFunction::ActFunc;

// A dynamic_cast of null gives null, so a missing tensor and one of the wrong kind raise the same
// error.
template <typename Tensor>
Tensor& Require(IGPUTensor* tensor)
{
    auto* wanted = dynamic_cast<Tensor*>(tensor);
    if (!wanted)
        Raise(ErrorCode::GpuBufferNotFound);
    return *wanted;
}

// For a buffer the row pitch follows from the dimensions: (7, 10, 32) gives depth 32 and pitch 10
// * 32 = 320. The tuple holds a reference to the memory, so the tensor must outlive it.
std::tuple<const cl::Memory&, cl_short, cl_short> AsStridedMemory(IGPUTensor& tensor, const Dims& dims)
{
    const size_t depth = DlSystem::IndexBackward(dims, 0, 1);
    if (tensor.isBuffer())
        return {tensor.getMemory(), PackedExtent(depth * DlSystem::IndexBackward(dims, 1, 1)), PackedExtent(depth)};
    // An image reports its own row pitch, which need not equal width times depth. A tensor that is
    // neither a buffer nor an image raises here.
    const auto& image = Require<GPUImageTensor>(&tensor);
    return {image.getBufferMemory(), PackedExtent(image.getRowPitch()), PackedExtent(depth)};
}

// Tells whether the activation maps zero to zero. A clamp to [0, 6] does, while one to [1, 6]
// turns zero into 1, and the logistic function gives 0.5. Every other type counts as keeping zero,
// so a new one that does not has to be added here.
bool KeepsZero(const DlSystem::ActivationFunction& activation)
{
    if (activation.type == ActFunc::Clamp)
        return activation.min_clamp <= 0.0f && activation.max_clamp >= 0.0f;
    return activation.type != ActFunc::Logistic;
}

} // namespace

GPUNeuralNetworkKernel::GPUNeuralNetworkKernel(std::shared_ptr<GPUContext> context, std::string name,
                                               SlotList inputSlots, SlotList outputSlots)
    : GPUKernel(std::move(context), std::move(name)), m_Inputs{"input", std::move(inputSlots)},
      m_Outputs{"output", std::move(outputSlots)}
{
    // Gives each slot a null entry, so the tensor vectors are as long as the slot lists and one
    // range check covers both.
    m_Inputs.tensors.resize(NumInputs());
    m_Outputs.tensors.resize(NumOutputs());
}

void GPUNeuralNetworkKernel::RequireSlot(const Ports& ports, size_t slot, const char* verb, const char* what,
                                         const char* gap) const
{
    if (slot >= ports.slots.size())
        Raise(ErrorCode::GpuBufferNotFound, "Attempted to ", verb, ' ', ports.role, ' ', what, slot, gap, " of kernel ",
              GetName(), " which accepts only ", ports.slots.size(), ' ', ports.role, "(s)");
}

// Callers check the slot first, as this indexes without a test. Null raises at once, and the
// tensor is stored only after validation, so an exception leaves the earlier one bound. `caller`
// lets the log name the public method.
void GPUNeuralNetworkKernel::Bind(Ports& ports, size_t slot, std::shared_ptr<IGPUTensor> tensor, const Dims& dims,
                                  const char* caller)
{
    Require<IGPUTensor>(tensor.get());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "%s: Setting %s %zu for kernel %s", caller, ports.role, slot, GetName().c_str());
    ports.slots[slot]->Validate(tensor, dims);
    ports.tensors[slot] = std::move(tensor);
}

// Returns null for a slot that has no tensor yet, which ForEachTensor skips. Input is the variant
// that raises instead.
std::shared_ptr<IGPUTensor> GPUNeuralNetworkKernel::GetInputTensor(size_t slot)
{
    RequireSlot(m_Inputs, slot, "get");
    return m_Inputs.tensors[slot];
}

std::shared_ptr<IGPUTensor> GPUNeuralNetworkKernel::GetOutputTensor(size_t slot)
{
    RequireSlot(m_Outputs, slot, "get");
    return m_Outputs.tensors[slot];
}

void GPUNeuralNetworkKernel::SetInputTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot)
{
    // Comes before GetInputDim, since classes that override it may look up the dimensions by slot.
    RequireSlot(m_Inputs, slot, "set");
    Bind(m_Inputs, slot, std::move(tensor), GetInputDim(slot), __func__);
}

void GPUNeuralNetworkKernel::SetOutputTensor(std::shared_ptr<IGPUTensor> tensor, size_t slot)
{
    RequireSlot(m_Outputs, slot, "set");
    Bind(m_Outputs, slot, std::move(tensor), GetOutputDim(slot), __func__);
}

// Replaces whatever the slot held. The tensor does not go through Bind, because the slot itself
// makes it from the kernel's own dimensions.
std::shared_ptr<IGPUTensor> GPUNeuralNetworkKernel::CreateInputTensor(size_t slot)
{
    RequireSlot(m_Inputs, slot, "create");
    return m_Inputs.tensors[slot] = m_Inputs.slots[slot]->CreateInputTensor(m_Context, GetInputDim(slot));
}

std::shared_ptr<IGPUTensor> GPUNeuralNetworkKernel::CreateOutputTensor(size_t slot)
{
    RequireSlot(m_Outputs, slot, "create");
    return m_Outputs.tensors[slot] = m_Outputs.slots[slot]->CreateOutputTensor(m_Context, GetOutputDim(slot));
}

GpuTensorType GPUNeuralNetworkKernel::GetOutputTensorType(size_t slot) const
{
    RequireSlot(m_Outputs, slot, "get", "tensor type ");
    return m_Outputs.slots[slot]->TensorType();
}

// Unlike the tensor type, the scalar type is asked for with the context, so the same slot can
// answer differently for different contexts.
cl_channel_type GPUNeuralNetworkKernel::GetOutputScalarType(size_t slot) const
{
    RequireSlot(m_Outputs, slot, "get", "scalar type ", " ");
    return m_Outputs.slots[slot]->ScalarType(*m_Context);
}

IGPUTensor& GPUNeuralNetworkKernel::Input(size_t slot)
{
    return Require<IGPUTensor>(GetInputTensor(slot).get());
}

IGPUTensor& GPUNeuralNetworkKernel::Output(size_t slot)
{
    return Require<IGPUTensor>(GetOutputTensor(slot).get());
}

// The result is never null: Input raises for an empty slot, and Require for a tensor that is not
// an image.
GPUImageTensor* GPUNeuralNetworkKernel::GetImageInput(size_t slot)
{
    return &Require<GPUImageTensor>(&Input(slot));
}

GPUImageTensor* GPUNeuralNetworkKernel::GetImageOutput(size_t slot)
{
    return &Require<GPUImageTensor>(&Output(slot));
}

// A packed height of 1 means that the channels were not wrapped onto further rows. A program
// without fold arithmetic would address the wrong pixels in any other image.
const GPUImageTensor& GPUNeuralNetworkKernel::RequireUnfolded(const GPUImageTensor& image) const
{
    if (image.getPackedChannelsHeight() != 1)
        Raise(ErrorCode::GpuInvalidArrangement, "Kernel ", GetName(), " needs ",
              DlSystem::DimString(image.getDimensions()), " to fit the width of an image");
    return image;
}

GPUNeuralNetworkKernel::StridedMemory GPUNeuralNetworkKernel::InputMemory(size_t slot)
{
    IGPUTensor& tensor = Input(slot);
    return AsStridedMemory(tensor, GetInputDim(slot));
}

GPUNeuralNetworkKernel::StridedMemory GPUNeuralNetworkKernel::OutputMemory(size_t slot)
{
    IGPUTensor& tensor = Output(slot);
    return AsStridedMemory(tensor, GetOutputDim(slot));
}

// Moves the caller's index past the three arguments it sets: an index of 2 on entry is 5
// afterwards, ready for the next argument.
void GPUNeuralNetworkKernel::SetInputMemory(cl::Kernel& kernel, size_t& argumentIndex, size_t slot)
{
    argumentIndex = ArgumentSetter(kernel, argumentIndex).Add(InputMemory(slot)).NextIndex();
}

void GPUNeuralNetworkKernel::SetOutputMemory(cl::Kernel& kernel, size_t& argumentIndex, size_t slot)
{
    argumentIndex = ArgumentSetter(kernel, argumentIndex).Add(OutputMemory(slot)).NextIndex();
}

bool GPUNeuralNetworkKernel::HasActivationFunction() const
{
    return m_ActivationFunction.type != ActFunc::None;
}

// Replaces an earlier activation rather than combining the two, so whoever fuses has to check
// HasActivationFunction first. Both checks come before the assignment, so a refusal changes
// nothing.
void GPUNeuralNetworkKernel::SetActivationFunction(const DlSystem::ActivationFunction& activation)
{
    if (!SupportsActivationFunctions())
        Raise(ErrorCode::RkvLayerParamNotSupported);
    if (GroupsAreUsed())
        Raise(ErrorCode::GpuLayerParamInvalid, "Group support and activation support not currently allowed together");
    m_ActivationFunction = activation;
}

// Also replaces the earlier factor instead of multiplying by it; two scalings have to be combined
// by the caller.
void GPUNeuralNetworkKernel::SetOutputScalingFactor(float factor)
{
    if (!SupportsOutputScaling())
        Raise(ErrorCode::GpuKernelParamInvalid, "Attempted to set scaling factor for kernel ", GetName(),
              " which does not support output scaling");
    m_OutputScalingFactor = factor;
}

// The program must write zeros and the activation must keep them. Scaling needs no test, since
// zero times a finite factor is still zero.
bool GPUNeuralNetworkKernel::LeavesPaddingZero() const
{
    return WritesZeroPadding() && KeepsZero(m_ActivationFunction);
}

// Reads m_GlobalKernelDim, which must therefore be set first.
cl::NDRange GPUNeuralNetworkKernel::DefaultLocalRange() const
{
    return ComputeDefault2DDimensionsRect(m_Context, m_GlobalKernelDim, GetMaxWorkGroupSize(), GetMaxWorkGroupSize());
}

// Looks at the first dimension of the global range only; the other two are taken to be 1.
cl::NDRange GPUNeuralNetworkKernel::LinearLocalRange() const
{
    return ComputeDefault1DLocalKernelDim(m_Context, m_GlobalKernelDim.get()[0], GetMaxWorkGroupSize());
}

// The global range is assigned first because the local one is computed from it.
void GPUNeuralNetworkKernel::CoverPixels(const IGPUTensor& image)
{
    m_GlobalKernelDim = {image.getFlattenedWidth(), image.getFlattenedHeight(), 1};
    m_LocalKernelDim = ComputeDefault2DDimensionsRect(m_Context, m_GlobalKernelDim, GetMaxWorkGroupSize());
}

// Only the last dimension is rounded up to a multiple of four: (7, 7, 30) becomes (7, 7, 32).
Dims PaddedImageDims(const Dims& dims)
{
    if (dims.size() != 3)
        Raise(ErrorCode::GpuLayerParamInvalid, "Expected height, width and channels, not ", DlSystem::DimString(dims));
    return RoundUp4Back(dims);
}

// Works from the layout that an image of these dimensions would get, so it can be asked before any
// tensor exists. The channels are rounded up first, as the layout counts them in packs of four.
bool IsFolded(const ContextPtr& context, const Dims& dims)
{
    return CalculateImageLayout(context, RoundUp4Back(DlSystem::NativeDims(dims, 3))).packedChannelsHeight != 1;
}

// Callers have to test for null before they build a name from the result, since a std::string
// cannot be made from it.
const char* KernelTypeName(cl_channel_type type)
{
    switch (type) {
    case CL_FLOAT: return "float";
    case CL_HALF_FLOAT: return "half";
    case CL_SIGNED_INT32: return "int";
    default: return nullptr;
    }
}

// Only CL_FLOAT is replaced. In a network that stores halves it becomes CL_HALF_FLOAT, while
// integers keep their type.
cl_channel_type ImageTypeFor(const GPUContext& context, cl_channel_type type)
{
    return type == CL_FLOAT ? context.ActivationsStorageType() : type;
}

// The width comes before the height, and the height is 1 for an image that is not folded.
std::tuple<cl_int, cl_int> FoldOf(const GPUImageTensor& image)
{
    return {Int(image.getPackedChannelsWidth()), Int(image.getPackedChannelsHeight())};
}

} // namespace DnnRuntime
