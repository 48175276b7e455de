/*
 * Moves values between row-major test tensors and mapped GPU tensors, and runs a single kernel in
 * between. ForEachElement hides the element type and the memory layout from Upload and Download,
 * which see an element and its row-major position. RunKernel ties them together: it fills the
 * inputs, completes missing tensors, initialises and launches the kernel, and reads the outputs
 * back.
 */
#include "support/KernelFixture.h"

#include "support/Elements.h"

namespace test {
namespace {

using namespace DnnRuntime;

// Calls visit(element, position in row-major order) for each element of the mapped tensor.
template <typename Visit>
void ForEachElement(IGPUTensor& tensor, Visit visit)
{
    tensor.mapMemory(false);
    WithElementType(tensor.ScalarType(), [&](auto* tag) {
        using T = std::remove_pointer_t<decltype(tag)>;
        // The test is made at compile time, so the buffer class is not instantiated for unsigned
        // char, nor the image class for short below.
        if constexpr (!std::is_same_v<T, unsigned char>) {
            if (auto* buffer = dynamic_cast<GPUBufferTensorImpl<T>*>(&tensor)) {
                for (size_t i = 0; i < buffer->getSize(); ++i)
                    visit(buffer->getMappedPtr()[i], i);
            }
        }
        if constexpr (!std::is_same_v<T, short>) {
            if (auto* image = dynamic_cast<GPUImageTensorImpl<T>*>(&tensor)) {
                const size_t channels = image->getDimensions().back();
                const size_t width = DlSystem::IndexBackward(image->getDimensions(), 1, 1);
                const size_t run = image->getPackedChannelsWidth() * kChannelsPerPixel;
                for (size_t i = 0; i < image->getSize(); ++i) {
                    // A pixel's channels are cut into runs that lie on successive rows of the
                    // image. With 32 channels, width 10, runs of 16 and a packed height of 2,
                    // element 372 is channel 20 of pixel 11: row 1 * 2 + 1 = 3, column 1 * 16 + 4
                    // = 20.
                    const size_t row = i / channels / width * image->getPackedChannelsHeight() + i % channels / run;
                    const size_t column = i / channels % width * run + i % channels % run;
                    visit(image->getMappedPtr()[row * image->getRowPitch() + column], i);
                }
            }
        }
    });
}

} // namespace

ContextPtr MakeContext(Mode mode)
{
    // Half mode uses halves for both types, Hybrid for the second alone.
    return std::make_shared<GPUContext>(GPUContext::Priority_Hinting_Option::Normal,
                                        GPUContext::Performance_Hinting_Option::Default,
                                        mode == Mode::Half ? CL_HALF_FLOAT : CL_FLOAT,
                                        mode == Mode::Half || mode == Mode::Hybrid ? CL_HALF_FLOAT : CL_FLOAT);
}

void Upload(IGPUTensor& tensor, const Tensor& values)
{
    const size_t given = values.Channels();
    const size_t stored = tensor.isBuffer() ? given : tensor.getDimensions().back();
    ForEachElement(tensor, [&](auto& element, size_t i) {
        // With 3 channels given and 4 stored, position 6 reads value 6 / 4 * 3 + 2 = 5, and
        // position 7 is padding and gets 0.
        const double value = i % stored < given ? values.values.at(i / stored * given + i % stored) : 0;
        element = FromDouble<std::decay_t<decltype(element)>>(value);
    });
}

Tensor Download(IGPUTensor& tensor)
{
    Tensor values(tensor.getDimensions());
    ForEachElement(tensor, [&](auto element, size_t i) { values.values.at(i) = ToDouble(element); });
    return values;
}

Tensor Unpadded(const Tensor& tensor, size_t channels)
{
    Dims dims = tensor.dims;
    dims.back() = channels;
    // The smaller index range also fits the source tensor as long as `channels` does not exceed
    // its last dimension.
    return Generate(dims, [&](const Dims& index) { return tensor.At(index); });
}

std::vector<Tensor> RunKernel(const KernelPtr& kernel, const std::vector<Tensor>& inputs)
{
    for (size_t slot = 0; slot < kernel->NumInputs(); ++slot) {
        // A tensor that the caller has already put in a slot beyond the given inputs is kept.
        if (slot < inputs.size())
            Upload(*kernel->CreateInputTensor(slot), inputs[slot]);
        else if (!kernel->GetInputTensor(slot))
            kernel->CreateInputTensor(slot);
    }
    for (size_t slot = 0; slot < kernel->NumOutputs(); ++slot) {
        if (!kernel->GetOutputTensor(slot))
            kernel->CreateOutputTensor(slot);
    }

    const ContextPtr context = kernel->GetContext();
    // The tensors are in place before initialisation, and the initialisation tasks are completed
    // before the launch.
    kernel->InitKernel();
    context->WaitForGPUCompletion();
    context->CompleteInitTasks();
    context->ExecuteKernels({kernel});

    std::vector<Tensor> outputs;
    for (size_t slot = 0; slot < kernel->NumOutputs(); ++slot)
        outputs.push_back(Download(*kernel->GetOutputTensor(slot)));
    return outputs;
}

} // namespace test
