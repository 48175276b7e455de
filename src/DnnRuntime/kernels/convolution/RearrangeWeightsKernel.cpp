/*
 * Brings a layer's weights into the order its convolution reads, as a task queued on the context.
 * CreateAndExecute counts the weights of one group and queues either a CPU task, which converts
 * them when completed, or a GPU task, which uploads them and enqueues a kernel at launch and waits
 * for it at completion. Both routes use the same converter: the CPU task for the conversion
 * itself, the kernel for its dimensions. The tasks share ownership of what they use, since they
 * run after CreateAndExecute has returned.
 */
#include "DnnRuntime/kernels/convolution/RearrangeWeightsKernel.h"

#include "DnnRuntime/platform/IGpuInitTask.h"
#include "Infrastructure/Logging/Log.h"

namespace DnnRuntime {
namespace {

// Up to this many weights in a group, a launch costs more than it saves.
constexpr size_t kMostWeightsOnCpu = 4000;

class GPUConvertWeightsTask final : public IGpuInitTask {
public:
    GPUConvertWeightsTask(std::shared_ptr<IGPUTensor> upload, KernelPtr kernel, std::shared_ptr<GpuWeights> weights)
        : m_Upload(std::move(upload)), m_Kernel(std::move(kernel)), m_Weights(std::move(weights))
    {}

    void launch() override
    {
        // Uploaded without a transform, in the source order, because the kernel does the
        // rearranging. The copy must come before the kernel is enqueued, as it is the kernel's
        // input.
        m_Upload->copyFrom(*m_Weights, nullptr);
        m_Kernel->EnqueueKernel();
    }

    void complete() override { m_Kernel->WaitForCompletion(); }

private:
    std::shared_ptr<IGPUTensor> m_Upload;
    KernelPtr m_Kernel;
    std::shared_ptr<GpuWeights> m_Weights;
};

// Has nothing to start in advance, so the whole conversion runs in complete(), on the calling
// thread.
class CPUConvertWeightsTask final : public IGpuInitTask {
public:
    CPUConvertWeightsTask(std::shared_ptr<IGPUTensor> target, std::shared_ptr<WeightTransform> transform,
                          std::shared_ptr<GpuWeights> weights)
        : m_Target(std::move(target)), m_Transform(std::move(transform)), m_Weights(std::move(weights))
    {}

    void launch() override {}
    void complete() override { m_Target->copyFrom(*m_Weights, m_Transform.get()); }

private:
    std::shared_ptr<IGPUTensor> m_Target;
    std::shared_ptr<WeightTransform> m_Transform;
    std::shared_ptr<GpuWeights> m_Weights;
};

// Standard and Hcw share the default program; a flag set in SetupKernelArguments tells them apart.
const char* KernelName(WeightLayout layout)
{
    switch (layout) {
    case WeightLayout::Depthwise: return "rearrange_weights_kernel_for_depthwise_conv";
    case WeightLayout::LoadConstant: return "rearrange_weights_kernel_for_loadconstant";
    default: return "rearrange_weights_kernel";
    }
}

} // namespace

std::shared_ptr<ConvertWeightsBase> MakeWeightConverter(WeightLayout layout, size_t inputChannels, size_t groupIndex,
                                                        const DlSystem::ConvParms& parms)
{
    switch (layout) {
    case WeightLayout::Standard: return std::make_shared<ConvertStandardWeights>(inputChannels, groupIndex, parms);
    case WeightLayout::Depthwise: return std::make_shared<ConvertDepthwiseWeights>(parms);
    // LoadConstant lands here too: it has the order of Hcw, and differs in the tensor that is
    // written.
    default: return std::make_shared<ConvertHcwWeights>(inputChannels, groupIndex, parms);
    }
}

void RearrangeWeightsKernel::CreateAndExecute(const ContextPtr& context, const DlSystem::ConvParms& parms,
                                              size_t totalInputChannels, size_t groupIndex, WeightLayout layout,
                                              const std::shared_ptr<GpuWeights>& weights,
                                              const std::shared_ptr<IGPUTensor>& target)
{
    const auto converter = MakeWeightConverter(layout, totalInputChannels, groupIndex, parms);
    const bool depthwise = layout == WeightLayout::Depthwise;
    // Depthwise weights have one input for each output, and all the outputs are converted
    // together.
    const size_t inputsPerGroup = depthwise ? 1 : totalInputChannels / parms.groups;
    const size_t outputsPerGroup = depthwise ? parms.output_depth : parms.output_depth / parms.groups;
    DEBUG_LOG(DNN_RUNTIME, DEBUG1,
              "RearrangeWeightsKernel::CreateAndExecute, totalNumInputCh %zu numInputChPerGroup %zu",
              totalInputChannels, inputsPerGroup);

    // With 3x3 windows, 16 inputs and 16 outputs make 2304 weights and stay on the CPU; 32 inputs
    // and 64 outputs make 18432 and go to the GPU.
    if (inputsPerGroup * outputsPerGroup * UInt(parms.kernel_size) * UInt(parms.GetSizeY()) <= kMostWeightsOnCpu) {
        context->AddInitTask(std::make_shared<CPUConvertWeightsTask>(target, converter, weights));
        return;
    }

    const auto kernel = std::make_shared<RearrangeWeightsKernel>(context, parms, inputsPerGroup, groupIndex, layout,
                                                                 *converter, *target);
    // The kernel and the task share this tensor: it is attached here, but filled when the task is
    // launched.
    const auto upload = kernel->CreateInputTensor(0);
    kernel->SetOutputTensor(target, 0);
    kernel->InitKernel();
    context->AddInitTask(std::make_shared<GPUConvertWeightsTask>(upload, kernel, weights));
}

// The output slot copies the memory and scalar type of the target, because layouts differ in both.
// The converter is read here and not kept.
RearrangeWeightsKernel::RearrangeWeightsKernel(const ContextPtr& context, const DlSystem::ConvParms& parms,
                                               size_t inputChannelsPerGroup, size_t groupIndex, WeightLayout layout,
                                               const ConvertWeightsBase& converter, const IGPUTensor& target)
    : GPUNeuralNetworkKernel(context, KernelName(layout), createSlots<BufferSlot<float>>(),
                             {std::make_shared<VariableSlot>(target.MemoryType(), target.ScalarType())}),
      m_Layout(layout), m_FirstOutput(groupIndex * converter.PaddedOutputsPerGroup())
{
    const size_t sizeX = UInt(parms.kernel_size);
    const size_t sizeY = UInt(parms.GetSizeY());
    const size_t outputs = converter.PaddedOutputsPerGroup();
    // The input covers the outputs of all groups, as the whole layer is uploaded; m_FirstOutput
    // tells the program where this group begins.
    m_InputDim = {sizeY, sizeX, inputChannelsPerGroup, parms.output_depth};
    m_OutputDim = converter.CalcWeightDim();
    // A 3x3 window with 32 inputs and 64 outputs runs {64, 3, 8 * 3} work items. Depthwise handles
    // four outputs in each, so its first dimension is a quarter.
    m_GlobalKernelDim = {layout == WeightLayout::Depthwise ? outputs / 4 : outputs, sizeX,
                         PackedChannels(inputChannelsPerGroup) * sizeY};
}

void RearrangeWeightsKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    ArgumentSetter arguments =
        SetArguments(kernel, Input(0), Int(m_InputDim[1]), Int(m_InputDim[0]), Int(m_InputDim[2]), Int(m_InputDim[3]),
                     Int(PackedChannels(m_InputDim[2])), Int(m_FirstOutput));
    // Depthwise takes no extra argument here, so the index of the output varies with the layout,
    // and the output must be added last.
    if (m_Layout == WeightLayout::LoadConstant)
        arguments.Add(Int(m_OutputDim[1]));
    else if (m_Layout != WeightLayout::Depthwise)
        arguments.Add(Short(m_Layout == WeightLayout::Hcw));
    arguments.Add(Output(0));
}

} // namespace DnnRuntime
