// Whole networks as a host sees them: the time of an execution and of a creation, and the memory they take.
#include "DnnRuntime/network/GpuRuntime.h"
#include "DnnRuntime/network/NeuralNetworkConfig.h"
#include "DnnRuntime/tensors/UserBuffer.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"
#include "accelerator/HostOperand.h"
#include "accelerator/TavrinModelExecutor.h"
#include "accelerator/translation/GraphTranslation.h"
#include "host/Run.h"
#include "support/HostNetworks.h"
#include "support/ProcessMemory.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace mvx::velto::gpu {
namespace {

using MakeNetwork = test::HostNetwork (*)();
using Options = DnnRuntime::INeuralNetworkConfig;

// The executor lives only for this call, so whoever times it also times creation and destruction.
// A null executor and a failed execution both end in an exception, so a broken network cannot pass
// for a fast one.
void AnswerOnce(VeltoHost::Graph& graph)
{
    const auto executor = TavrinModelExecutor::create(&graph, &graph);
    if (!executor || VeltoHost::Execute(*executor, graph) != kSuccess)
        throw std::runtime_error("the network did not run");
}

// From creation to the first answer, with programs that the driver has loaded before. The peak is that above the host's
// own weights and a driver that has run before.
void FirstAnswer(benchmark::State& state, MakeNetwork make, bool half)
{
    // A different, small network starts the driver, so that what the driver sets up on first use
    // stays out of the peak below.
    test::HostNetwork warmUp = test::SmallClassifier();
    AnswerOnce(warmUp.graph);
    // Made before the measurement starts, so that the host's copy of the weights is not part of
    // the peak.
    test::HostNetwork network = make();
    network.graph.SetRelaxed(half);

    // The peak comes from a run of its own ahead of the timed loop. That run also has the driver
    // load this network's programs for the first time, which the iterations are not meant to
    // include.
    const auto peak = static_cast<double>(test::PeakBytesOf([&] { AnswerOnce(network.graph); }));
    for ([[maybe_unused]] auto iteration : state)
        AnswerOnce(network.graph);
    // Bytes become MiB by dividing by 1048576, so 52428800 bytes show as 50. The second counter is
    // a plain ratio: 2 means that the peak is twice the size of the weights.
    state.counters["peak_MiB"] = peak / (1 << 20);
    state.counters["peak_over_weights"] = peak / static_cast<double>(network.weightBytes);
}

// The executor keeps its diagnostic messages to itself, so this does an executor's work to see the kernels' times. The
// conversion of the output belongs to no layer, and counts as outside.
void Execution(benchmark::State& state, MakeNetwork make, bool half)
{
    test::HostNetwork network = make();
    VeltoHost::Graph& graph = network.graph;
    DlSystem::NetworkDescriptor records;
    std::vector<GraphTranslation::Output> outputs;
    // Fills both the records and the output list. The runtime and the buffer map below take the
    // output's name from that list, so this has to come first.
    GraphTranslation().translate(graph, records, outputs);

    const auto options = Options::CreateNeuralNetworkConfig();
    options->Set(Options::HALF_FLOAT_GPU_MATH, half);
    DiagLog::DiagMessage message;
    DnnRuntime::GpuRuntime runtime(records, {outputs.at(0).first}, options, message);

    graph.BeginExecution();
    // Describes an operand's memory by its address, extent and precision. The buffers are made
    // once, after BeginExecution, and serve every execution.
    const auto bufferOf = [&](uint64_t id) {
        IOperand* operand = graph.getOperand(id);
        return DnnRuntime::UniformUserBuffer(operand->getMemory().address, operand_extent(operand),
                                             operand_precision(operand));
    };
    DnnRuntime::UniformUserBuffer input = bufferOf(graph.getInput(0));
    DnnRuntime::UniformUserBuffer output = bufferOf(graph.getOutput(0));
    // One map holds input and output under their names, and is therefore passed for both
    // parameters of Execute.
    vtu::DlSystem::UserBufferMap buffers;
    buffers.add(runtime.GetInputNames().at(0).c_str(), &input);
    buffers.add(outputs[0].first.c_str(), &output);
    // An untimed execution takes the costs of a first launch, such as setting the kernel
    // arguments, out of the loop.
    runtime.Execute(buffers, buffers, message);

    double inKernels = 0;
    const auto start = std::chrono::steady_clock::now();
    for ([[maybe_unused]] auto iteration : state) {
        // Keeps the times of an earlier execution from being added to the sum a second time.
        message.Clear();
        runtime.Execute(buffers, buffers, message);
        for (const auto& layer : message.GetExtension(DiagLog::DnnRuntimeMessage::ForwardPropagate).perlayermetrics()) {
            for (const auto& kernel : layer.peropmetrics())
                inKernels += static_cast<double>(kernel.metrics().stoptime() - kernel.metrics().starttime());
        }
    }
    // Kernel times are in whole microseconds, as GPUKernel::GetMetrics reports them, so the total
    // is taken in microseconds too.
    const std::chrono::duration<double, std::micro> total = std::chrono::steady_clock::now() - start;
    // With 8000 microseconds in kernels out of 10000 in total, this gives 100 * (1 - 0.8) = 20.
    state.counters["outside_kernels_%"] = 100 * (1 - inKernels / total.count());
}

// The one run before the loop has the driver load the programs and shows that the chain works. The
// executor is a temporary, so each iteration also times its destruction.
void ChainCreation(benchmark::State& state)
{
    test::HostNetwork chain = test::Chain(static_cast<size_t>(state.range()));
    AnswerOnce(chain.graph);
    for ([[maybe_unused]] auto iteration : state)
        benchmark::DoNotOptimize(TavrinModelExecutor::create(&chain.graph, &chain.graph));
}
// The lengths grow tenfold, so a cost in proportion to the length shows as about ten times the
// time at each step.
BENCHMARK(ChainCreation)->Arg(10)->Arg(100)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// Two measures, three networks and two precisions make twelve benchmarks, with names such as
// "Execution/ResNet-18/half".
[[maybe_unused]] const bool kRegistered = [] {
    const std::pair<std::string, MakeNetwork> networks[] = {
        {"MobileNetV2", test::MobileNetV2}, {"ResNet-18", test::ResNet18}, {"SqueezeNet", test::SqueezeNet}};
    // Both functions need the same signature to share this list. The measure is a plain character
    // pointer, and it joins with the name only because that is a std::string.
    for (const auto& [measure, function] : {std::pair{"Execution/", &Execution}, {"FirstAnswer/", &FirstAnswer}}) {
        for (const auto& [name, make] : networks) {
            for (const bool half : {false, true})
                benchmark::RegisterBenchmark((measure + name + (half ? "/half" : "/float")).c_str(), function, make,
                                             half)
                    ->UseRealTime()
                    ->Unit(benchmark::kMillisecond);
        }
    }
    return true;
}();

} // namespace
} // namespace mvx::velto::gpu
