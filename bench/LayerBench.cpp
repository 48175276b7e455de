// The speed of the kernels that the factories choose for typical layers, from launch to completion. Conversions in
// front of a kernel are not counted. Figures compare only within one run, which is what the plain kernel is there for.
#include "DnnRuntime/kernels/convolution/ConvolutionKernelFactory.h"
#include "DnnRuntime/kernels/convolution/FullyConnectedKernel.h"
#include "DnnRuntime/kernels/convolution/ReducedReadsKernel.h"
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "core/network/WeightLayers.h"

#include <benchmark/benchmark.h>

#include <random>

namespace DnnRuntime {
namespace {

// Register indexes its name suffixes by these values, so both lists must keep the same order.
enum class Mode { Float, Half, Plain, PlainHalf };

struct Shape {
    size_t side; // of the input
    size_t inputs;
    uint32_t outputs;
    int32_t window;
    int32_t stride = 1;
    uint32_t groups = 1;
};

// Both type arguments get the same value, so a mode is either half or float throughout.
ContextPtr MakeContext(Mode mode)
{
    const cl_channel_type type = mode == Mode::Half || mode == Mode::PlainHalf ? CL_HALF_FLOAT : CL_FLOAT;
    return std::make_shared<GPUContext>(GPUContext::Priority_Hinting_Option::Normal,
                                        GPUContext::Performance_Hinting_Option::Default, type, type);
}

// The engine is default-constructed on every call, so equal dimensions give equal values and
// repeated runs work on the same data.
std::shared_ptr<DlSystem::FloatSpan> RandomSpan(const Dims& dims)
{
    auto span = std::make_shared<DlSystem::FloatSpan>(dims);
    std::minstd_rand random;
    std::generate_n(span->data().get(), span->size(),
                    [&] { return std::uniform_real_distribution(-1.0f, 1.0f)(random); });
    return span;
}

// Binds the tensors and builds the program before the first launch, because that launch creates
// the OpenCL kernel and sets its arguments from the bound tensors.
void Measure(benchmark::State& state, const KernelPtr& kernel, size_t multiplications)
{
    const CpuFloatTensor input(RandomSpan(kernel->GetInputDim(0)));
    kernel->CreateInputTensor(0)->copyFrom(&input);
    kernel->CreateOutputTensor(0);
    kernel->InitKernel();

    const ContextPtr context = kernel->GetContext();
    // Waits out the work queued so far, so that none of it runs into the first launch.
    context->WaitForGPUCompletion();
    context->CompleteInitTasks();
    // OpenCL leaves a kernel's use of memory that is still mapped for writing undefined, so the
    // tensors are unmapped before the launch.
    kernel->UnmapTensors(false);
    const auto run = [&] {
        kernel->EnqueueKernel();
        context->WaitForGPUCompletion();
    };
    // This untimed launch pays for creating the OpenCL kernel and setting its arguments, which
    // happens once. The loop then sees launch and completion alone.
    run();
    for ([[maybe_unused]] auto iteration : state)
        run();

    // Each multiplication counts together with one addition, hence 2e-9 per multiplication for a
    // figure in units of 10^9. With 115,605,504 multiplications an iteration counts as about
    // 0.231, and the library multiplies that by the iterations and divides by the time.
    state.counters["GFLOP"] = {2e-9 * static_cast<double>(multiplications),
                               benchmark::Counter::kIsIterationInvariantRate};
    state.SetLabel(kernel->GetName());
}

void Convolution(benchmark::State& state, Shape shape, Mode mode)
{
    DlSystem::ConvParms parms;
    parms.output_depth = shape.outputs;
    parms.kernel_size = parms.kernel_size_y = shape.window;
    // For an odd window at stride 1 this keeps the side: window 3 gives padding 1, and 56 + 2 - 3
    // + 1 = 56.
    parms.padding = parms.padding_y = shape.window / 2;
    parms.stride = parms.stride_y = shape.stride;
    parms.groups = shape.groups;

    const size_t side = parms.CalcOutputWidth(Int(shape.side));
    const Dims outputDims{side, side, shape.outputs};
    // Each output channel sees only the inputs of its own group. The depthwise shape has 32 / 32 =
    // 1, so its weights are 3x3x1x32.
    const auto weights =
        RandomSpan({UInt(shape.window), UInt(shape.window), shape.inputs / shape.groups, shape.outputs});
    const ConvolutionKernelBase::Arguments arguments{
        MakeContext(mode), parms, 0, {shape.side, shape.side, shape.inputs}, outputDims, GpuWeights::Create(weights)};

    KernelPtr kernel;
    // The plain modes go round the factory and name their kernel directly, so its choices do not
    // affect the baseline.
    if (mode == Mode::Plain || mode == Mode::PlainHalf) {
        using Family = ConvolutionHorizontalReducedReadsKernel;
        kernel = std::make_shared<Family>(arguments, InPrecision({"plain_convolution", 4, 0}, mode == Mode::Plain),
                                          Family::KernelVariant_t::General);
    } else {
        const DlSystem::LayerDescriptor::Convolutional layer("conv", outputDims, 0, "in", "out", parms, weights,
                                                             nullptr);
        kernel = ConvolutionKernelFactory(arguments.context)
                     .GetVariant(layer, arguments.inputDims, false)
                     .CreateKernel(arguments);
    }
    // Every weight is used once per output position, so the product is the number of
    // multiplications. An output of 56x56 with weights of 3x3x64x64 gives 3136 * 36864 =
    // 115,605,504.
    Measure(state, kernel, side * side * weights->size());
}

// The mode only selects the context's types here, so a plain mode would measure the same kernel as
// its counterpart. The count covers the weight matrix and leaves out the span with one value per
// output.
void FullyConnected(benchmark::State& state, size_t inputs, size_t outputs, Mode mode)
{
    const DlSystem::LayerDescriptor::FullyConnected layer("fc", {outputs}, 0, "in", "out",
                                                          {RandomSpan({outputs, inputs})}, RandomSpan({outputs}));
    Measure(state, FullyConnectedKernelFactory(MakeContext(mode)).Create(layer, {inputs}, {inputs}, {outputs}, 0, true),
            inputs * outputs);
}

// The mode goes last in the call, as both benchmark functions expect it. Real time is used because
// the thread mostly waits for the GPU, which CPU time would not show.
template <typename... Arguments>
void Register(const std::string& name, std::initializer_list<Mode> modes, Arguments... arguments)
{
    constexpr const char* kSuffixes[] = {"/float", "/half", "/plain", "/plain-half"};
    for (const Mode mode : modes)
        benchmark::RegisterBenchmark((name + kSuffixes[static_cast<size_t>(mode)]).c_str(), arguments..., mode)
            ->UseRealTime()
            ->Unit(benchmark::kMicrosecond);
}

// The initializer registers the benchmarks during static initialization, before main runs; the
// value itself has no use.
[[maybe_unused]] const bool kRegistered = [] {
    const auto all = {Mode::Float, Mode::Half, Mode::Plain, Mode::PlainHalf};
    const auto chosen = {Mode::Float, Mode::Half};
    Register("3x3/56x56x64", all, Convolution, Shape{56, 64, 64, 3});
    Register("3x3/13x13x64-256", all, Convolution, Shape{13, 64, 256, 3});
    Register("3x3/7x7x512", all, Convolution, Shape{7, 512, 512, 3});
    Register("1x1/14x14x512", all, Convolution, Shape{14, 512, 512, 1});
    Register("1x1/112x112x16-96", all, Convolution, Shape{112, 16, 96, 1});
    // The fifth value is the stride, which is 1 where it is left out. The depthwise shape below
    // spells it out only to reach the groups behind it.
    Register("7x7-stem/224x224x3-64", all, Convolution, Shape{224, 3, 64, 7, 2});
    Register("depthwise-3x3/112x112x32", chosen, Convolution, Shape{112, 32, 32, 3, 1, 32});
    Register("fully-connected/1024-1000", chosen, FullyConnected, size_t{1024}, size_t{1000});
    return true;
}();

} // namespace
} // namespace DnnRuntime
