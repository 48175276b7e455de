/*
 * Builds a GPU runtime for a host graph and runs it on the host's own memory. Creation translates
 * the graph into a network, starts the runtime, then binds a user buffer to each graph input and
 * output. These buffers start without an address; execute points them at the operands' memory
 * before each run. Names tie the buffers to the network, while positions tie them to the graph, so
 * both views must stay in step.
 */
#include "accelerator/TavrinModelExecutor.h"

#include "DnnRuntime/network/GpuRuntime.h"
#include "DnnRuntime/network/NeuralNetworkConfig.h"
#include "DnnRuntime/tensors/UserBuffer.h"
#include "Infrastructure/Logging/DiagLog/MemPool.h"
#include "Infrastructure/Logging/Log.h"
#include "accelerator/HostOperand.h"
#include "accelerator/translation/GraphTranslation.h"
#include "core/Error.h"

#include <map>

namespace mvx::velto::gpu {
namespace {

using Config = DnnRuntime::INeuralNetworkConfig;

constexpr int32_t kPreferLowPower = 0;
constexpr int32_t kPreferFastSingleAnswer = 1;

// Raises if the device has no supported GPU.
std::shared_ptr<Config> ConfigFor(IGraph& graph, IExecutorContext& context)
{
    std::shared_ptr<Config> config = Config::CreateNeuralNetworkConfig();
    config->Set(Config::GPU, true);

    // The host's permission to relax float32 to float16 decides both arithmetic and storage, so
    // the two don't differ in precision.
    const bool half = graph.isRelaxedFloat32toFloat16(0);
    config->Set(Config::HALF_FLOAT_GPU_MATH, half);
    config->Set(Config::HALF_FLOAT_GPU_STORAGE, half);

    const int32_t preference = context.getPreference(0);
    if (preference == kPreferFastSingleAnswer) {
        config->Set(Config::HIGH_PERFORMANCE_PROFILE, true);
    } else {
        // Whatever isn't the fast single answer runs at low priority: preference 0 with the power
        // saver profile, any other value, such as 2, with the sustained one.
        config->Set(preference == kPreferLowPower ? Config::POWER_SAVER_PROFILE
                                                  : Config::SUSTAINED_HIGH_PERFORMANCE_PROFILE,
                    true);
        config->Set(Config::EXECUTION_PRIORITY_LOW, true);
    }
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Creating GPU executor with %s runtime", half ? "HALF FLOAT" : "FLOAT");
    return config;
}

bool CountsMatch(const char* role, size_t names, size_t operands)
{
    if (names != operands)
        DEBUG_LOG(VELTO_GPU, ERROR,
                  "TavrinModelExecutor::create number of %s names (%zu) don't match number of %ss (%zu)", role, names,
                  role, operands);
    return names == operands;
}

} // namespace

std::unique_ptr<TavrinModelExecutor> TavrinModelExecutor::create(IGraph* graph, IExecutorContext* context)
{
    // Declared outside the try block because binding needs them after it.
    std::vector<GraphTranslation::Output> outputs;
    std::unique_ptr<DnnRuntime::GpuRuntime> runtime;
    try {
        const std::shared_ptr<Config> config = ConfigFor(*graph, *context);
        DlSystem::NetworkDescriptor network;
        if (!GraphTranslation().translate(*graph, network, outputs))
            return nullptr;

        std::vector<std::string> outputNames;
        outputNames.reserve(outputs.size());
        for (const auto& [name, operand] : outputs)
            outputNames.push_back(name);
        runtime =
            std::make_unique<DnnRuntime::GpuRuntime>(network, outputNames, config, *DiagLog::MemPool::GetDiagMsg());
    } catch (const DlSystem::RuntimeException& error) {
        // Only runtime exceptions end here. Others pass to the caller, so a caller must be ready
        // for both a null result and an exception.
        DEBUG_LOG(VELTO_GPU, ERROR, "TavrinModelExecutor::create failed to create GpuRuntime [%s]", error.what());
        return nullptr;
    }

    auto executor = std::make_unique<TavrinModelExecutor>(graph, context, std::move(runtime));
    // Binding needs the finished runtime for its input names. On failure the executor is destroyed
    // here, and the runtime and any buffers already bound go with it.
    if (!executor->BindInputs() || !executor->BindOutputs(outputs))
        return nullptr;
    return executor;
}

// The host sees a query of its context when an executor comes and when it goes.
TavrinModelExecutor::TavrinModelExecutor(IGraph* graph, IExecutorContext* context,
                                         std::unique_ptr<DnnRuntime::GpuRuntime> runtime)
    : m_Graph(graph), m_Context(context), m_Runtime(std::move(runtime))
{
    m_Context->getPreference(0);
}

TavrinModelExecutor::~TavrinModelExecutor()
{
    m_Context->getPreference(0);
}

void TavrinModelExecutor::Buffers::Add(size_t position, const std::string& name, IOperand* operand)
{
    // Extent and precision are fixed now, but the address is null until execute sets it.
    // byPosition owns the buffer and must already be long enough; byName gets a bare pointer to
    // it, so the two have to be filled and cleared together.
    byPosition[position] =
        std::make_unique<DnnRuntime::UniformUserBuffer>(nullptr, operand_extent(operand), operand_precision(operand));
    byName.add(name.c_str(), byPosition[position].get());
}

bool TavrinModelExecutor::BindInputs()
{
    // Input names are matched by position: the runtime's name at 0 belongs to the graph's input 0.
    // Equal counts are therefore required before the loop indexes both.
    const std::vector<std::string>& names = m_Runtime->GetInputNames();
    const size_t count = m_Graph->getInputCount();
    DEBUG_LOG(VELTO_GPU, DEBUG1, "TavrinModelExecutor::create found %zu inputs", count);
    if (!CountsMatch("input", names.size(), count))
        return false;

    m_Inputs.byPosition.resize(count);
    for (size_t position = 0; position < count; ++position) {
        DEBUG_LOG(VELTO_GPU, DEBUG1, "TavrinModelExecutor::create Added input %s", names[position].c_str());
        m_Inputs.Add(position, names[position], m_Graph->getOperand(m_Graph->getInput(position)));
    }
    return true;
}

bool TavrinModelExecutor::BindOutputs(const std::vector<GraphTranslation::Output>& outputs)
{
    const size_t count = m_Graph->getOutputCount();
    if (!CountsMatch("output", outputs.size(), count))
        return false;

    // Maps operand ids to output positions, since the translation may list the outputs in another
    // order than the graph. A repeated id collapses into one entry: outputs 7 and 7 give size 1
    // against a count of 2, and are refused.
    std::map<uint64_t, size_t> positions;
    for (size_t position = 0; position < count; ++position)
        positions[m_Graph->getOutput(position)] = position;
    if (positions.size() != count) {
        DEBUG_LOG(VELTO_GPU, ERROR, "TavrinModelExecutor::create an operand is listed twice among the outputs");
        return false;
    }

    m_Outputs.byPosition.resize(count);
    for (const auto& [name, operand] : outputs) {
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Mapping output buffer %s to operand %zu", name.c_str(),
                  static_cast<size_t>(operand));
        // `at` throws for an operand that is not a graph output. That happens outside the try
        // block in create, so it reaches create's caller.
        m_Outputs.Add(positions.at(operand), name, m_Graph->getOperand(operand));
    }
    return m_Outputs.byName.size() == count;
}

void TavrinModelExecutor::PointAtOperands(Buffers& buffers, uint64_t (IGraph::*operandAt)(uint64_t))
{
    for (size_t position = 0; position < buffers.byPosition.size(); ++position) {
        // The address is fetched anew on each run, so the host can supply different memory between
        // runs without the buffers being bound again.
        IOperand* operand = m_Graph->getOperand((m_Graph->*operandAt)(position));
        buffers.byPosition[position]->setBufferAddress(operand->getMemory().address);
    }
}

uint32_t TavrinModelExecutor::execute(IExecuteResult*)
{
    try {
        // The runtime is null after release, so a late call fails here. The counts must still
        // match, because the loops in PointAtOperands run over the bound buffers and ask the graph
        // for the same positions.
        if (!m_Runtime || m_Graph->getInputCount() != m_Inputs.byPosition.size() ||
            m_Graph->getOutputCount() != m_Outputs.byPosition.size())
            return kFailure;
        PointAtOperands(m_Inputs, &IGraph::getInput);
        PointAtOperands(m_Outputs, &IGraph::getOutput);
        m_Runtime->Execute(m_Inputs.byName, m_Outputs.byName, *DiagLog::MemPool::GetDiagMsg());
        return kSuccess;
    } catch (...) {
        // Swallows whatever was thrown, so the host sees only the status.
        return kFailure;
    }
}

void TavrinModelExecutor::release()
{
    // The runtime goes first, so that it never outlives the buffers it was given. The object
    // itself remains, and a later execute returns kFailure.
    m_Runtime.reset();
    m_Inputs = {};
    m_Outputs = {};
}

} // namespace mvx::velto::gpu
