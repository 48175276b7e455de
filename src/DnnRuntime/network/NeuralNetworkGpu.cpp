/*
 * Builds a neural network out of GPU kernels and runs it. Create makes the context from the
 * options, handles the input transitions, lets each layer record call back the Add method that
 * sets up its layer, and then handles the output transitions. The layers share one buffer
 * catalogue, through which their tensors and kernels are linked. FinishInit must follow Create and
 * come before ForwardPropagate: it allocates the tensors and takes the kernel sequence from the
 * catalogue, and until then m_Kernels is empty.
 */
#include "DnnRuntime/network/NeuralNetworkGpu.h"

#include "DnnRuntime/network/Config.h"
#include "DnnRuntime/network/DiagLogWrapper.h"
#include "DnnRuntime/network/GpuTransitionHandlers.h"
#include "DnnRuntime/network/NeuralNetworkConfig.h"
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "DnnRuntime/platform/MoraStorage.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"
#include "Infrastructure/Logging/DiagLog/ScopedMetrics.h"
#include "core/network/NetworkDescriptor.h"

namespace DnnRuntime {
namespace {

using Options = INeuralNetworkConfig;
using Performance = GPUContext::Performance_Hinting_Option;
using Priority = GPUContext::Priority_Hinting_Option;

// Half arithmetic outranks half storage, so with both bits set the result is GPU_NETWORK_HALF;
// storage alone gives GPU_NETWORK_HALF_HYBRID.
GpuNetworkType NetworkTypeOf(const Options& options)
{
    if (options.Get(Options::HALF_FLOAT_GPU_MATH))
        return GPU_NETWORK_HALF;
    return options.Get(Options::HALF_FLOAT_GPU_STORAGE) ? GPU_NETWORK_HALF_HYBRID : GPU_NETWORK_FLOAT;
}

Performance PerformanceOf(const Options& options)
{
    constexpr std::pair<Options::Option, Performance> kProfiles[] = {
        {Options::SYSTEM_SETTINGS_PROFILE, Performance::SystemSettings},
        {Options::POWER_SAVER_PROFILE, Performance::PowerSaver},
        {Options::HIGH_PERFORMANCE_PROFILE, Performance::HighPerformance},
        {Options::SUSTAINED_HIGH_PERFORMANCE_PROFILE, Performance::SustainedHighPerformance},
    };
    // The first match in table order wins: with POWER_SAVER_PROFILE and HIGH_PERFORMANCE_PROFILE
    // both set, the answer is PowerSaver.
    for (const auto& [profile, performance] : kProfiles) {
        if (options.Get(profile))
            return performance;
    }
    return Performance::Default;
}

ContextPtr CreateContext(GpuNetworkType type, const Options& options)
{
    const Priority priority = options.Get(Options::EXECUTION_PRIORITY_LOW) ? Priority::Low : Priority::Normal;
    const bool halfMath = type == GPU_NETWORK_HALF;
    // Half arithmetic implies half storage. Arithmetic and storage thus become CL_FLOAT and
    // CL_FLOAT for the float type, CL_FLOAT and CL_HALF_FLOAT for the hybrid, and CL_HALF_FLOAT
    // twice for the half type.
    const bool halfStorage = halfMath || type == GPU_NETWORK_HALF_HYBRID;
    vtu::DlSystem::UserGpuConfig gl;
    options.GetPlatformConfig().getUserGpuConfig(gl);
    return std::make_shared<GPUContext>(priority, PerformanceOf(options), halfMath ? CL_HALF_FLOAT : CL_FLOAT,
                                        halfStorage ? CL_HALF_FLOAT : CL_FLOAT, gl.glContext, gl.glDisplay);
}

} // namespace

const char* GpuNetworkTypeAsStr(GpuNetworkType type)
{
    switch (type) {
    case GPU_NETWORK_FLOAT: return "GPU_NETWORK_FLOAT";
    case GPU_NETWORK_HALF_HYBRID: return "GPU_NETWORK_HALF_HYBRID";
    case GPU_NETWORK_HALF: return "GPU_NETWORK_HALF";
    }
    return "UNKNOWN";
}

std::shared_ptr<NeuralNetworkGpu> NeuralNetworkGpu::Create(const Config& config,
                                                           const std::shared_ptr<Options>& options,
                                                           DlSystem::NetworkDescriptor& network,
                                                           BufferTransitions& inputs, BufferTransitions& outputs)
{
    // Has to come first, as NetworkTypeOf and the constructor use the options without a test.
    if (!options)
        Raise(ErrorCode::ConfigNetworkNotSet);
    auto gpu = std::make_shared<NeuralNetworkGpu>(config, NetworkTypeOf(*options), options);
    // Goes before Init because an input layer fills a slot that must already be reserved:
    // InsertInputTensor raises if it finds no reservation.
    GpuInputTransitionHandler(gpu.get()).handleAll(inputs);
    gpu->Init(network, outputs);
    CaptureLayerDiagConnectivity(network, outputs, *gpu->m_InitRecord);
    MoraStorage::Get()->Sync();
    return gpu;
}

NeuralNetworkGpu::NeuralNetworkGpu(const Config& config, GpuNetworkType type, const std::shared_ptr<Options>& options)
    : m_Config(config), m_Context(CreateContext(type, *options)),
      m_Catalog(std::make_unique<GpuBufferCatalog>(m_Context)),
      m_InitRecord(std::make_unique<DiagLog::NetworkInitMessage>()), m_Type(type),
      m_DebugMode(options->Get(Options::DEBUG_MODE))
{
    DEBUG_LOG(DNN_RUNTIME, INFO, "Creating %s neural network%s.", GpuNetworkTypeAsStr(m_Type),
              m_DebugMode ? " in debug mode" : "");
    m_Context->SetKernelRepository(MoraStorage::Get()->GetGpuKernelRepository());
}

NeuralNetworkGpu::~NeuralNetworkGpu()
{
    // Also runs when a layer raises during Create or when FinishInit was never called. The context
    // is shared through GetContext and may outlive the network, so its pending tasks are dropped
    // here instead of being left to its own destructor.
    m_Context->AbandonInitTasks();
}

void NeuralNetworkGpu::Init(DlSystem::NetworkDescriptor& network, BufferTransitions& outputs)
{
    const DiagLog::ScopedMetrics timer(*m_InitRecord, false);
    m_InitRecord->set_id(getDiagID());
    m_InitRecord->set_config_gpu(true);
    m_InitRecord->set_config_half_float_gpu_math(true); // set for every type of network
    m_InitRecord->set_config_debug_mode(m_DebugMode);

    // Filled before the layers are set up, since IsOutput is what keeps a buffer the caller wants
    // from vanishing when layers are fused.
    for (const auto& output : outputs)
        m_OutputNames.insert(output->name);

    for (const DlSystem::BufferInfo& buffer : network.GetBufferInfos()) {
        cl_channel_type type = channelType(buffer.DataSize());
        if (type == kNoChannelType) {
            DEBUG_LOG(DNN_RUNTIME, WARN, "Unable to determine scalar type for buffer %s, defaulting to float",
                      buffer.Name().c_str());
            type = CL_FLOAT;
        }
        m_ScalarTypes[buffer.Name()] = type;
    }

    // The order of the layers matters: Setup looks up its input in the catalogue, where an earlier
    // layer has to have put it.
    for (auto* layer : network.GetLayers()) {
        if (!layer)
            Raise(ErrorCode::LayerNotSet);
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "NeuralNetworkGpu::Init adding layer %s", layer->GetName().c_str());
        layer->AddToNetwork(this);
    }
    // Comes last, because AddOutputTensor asks the catalogue for the output's record, which is
    // there once the layer that produces it is set up.
    GpuOutputTransitionHandler(this).handleAll(outputs);
}

// Setup goes before AddLayer, which judges by the finished kernel list whether to keep the layer.
#define TAVRIN_DEFINE_ADD(Add, Record, Layer)                                                                          \
    void NeuralNetworkGpu::Add(DlSystem::LayerDescriptor::Record& record)                                              \
    {                                                                                                                  \
        auto layer = std::make_shared<Layer>(record);                                                                  \
        layer->Setup(*this, record);                                                                                   \
        AddLayer(std::move(layer));                                                                                    \
    }
TAVRIN_GPU_LAYERS(TAVRIN_DEFINE_ADD)
#undef TAVRIN_DEFINE_ADD

void NeuralNetworkGpu::AddLayer(std::shared_ptr<GpuLayer> layer)
{
    if (!layer)
        Raise(ErrorCode::LayerNotSet, "Layer is null in GPU runtime.");
    const auto id = static_cast<int>(layer->GetId());
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Adding layer %s (ID: %d) to network.", layer->GetName().c_str(), id);
    // Tested explicitly because map::emplace would silently keep the old layer under the same
    // number.
    if (m_Layers.count(id) != 0)
        Raise(ErrorCode::InsertFailed, "Trying to insert an already existing layer ", layer->GetName());

    // A layer may end up without kernels, for instance an activation squashed onto its producer.
    // The network does not keep it, so GetLayerByID raises for its ID and it gets no entry in the
    // metrics.
    if (layer->GetKernels().empty())
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Layer %s has no kernels", layer->GetName().c_str());
    else
        m_Layers.emplace(id, std::move(layer));
}

const std::shared_ptr<GpuLayer>& NeuralNetworkGpu::GetLayerByID(int id) const
{
    const auto found = m_Layers.find(id);
    if (found == m_Layers.end())
        Raise(ErrorCode::LayerNotSet);
    return found->second;
}

void NeuralNetworkGpu::FinishInit(InitBlobSet*)
{
    m_Catalog->Allocate();
    m_Catalog->GetKernelSequence(m_Kernels);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Network contains %zd kernels.", m_Kernels.size());

    for (const auto& kernel : m_Kernels) {
        kernel->InitKernel();
        kernel->UnmapTensors(false);
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Kernel name %s", kernel->GetName().c_str());
        m_InitRecord->add_layerops(kernel->getDiagID());
    }

    // Going through GetTensor raises if an input was reserved but never inserted. Inputs are
    // cleared so that a run before the first copy reads zeros rather than whatever the memory
    // held.
    for (size_t index = 0; index < m_HostTensors.size(); ++index) {
        GetTensor(index)->mapMemory(false);
        if (m_HostTensors[index].isInput)
            GetTensor(index)->zeroInit();
    }

    m_Context->WaitForGPUCompletion();
    m_Context->CompleteInitTasks();

    // A value that does not fit its argument must fail the creation, while the host can still fall back.
    for (const auto& kernel : m_Kernels)
        kernel->PrepareLaunch();
}

void NeuralNetworkGpu::ForwardPropagate(DiagLogWrapper& diag)
{
    const DiagLogScopedMetrics scope(diag, *this, *m_InitRecord);
    DiagLog::ForwardPropagateGPUMetrics& metrics = diag.GpuMetrics();

    // The transitions do the copying, before and after this call, so those two samples are empty.
    DiagLog::ScopedMetrics(*metrics.mutable_copyinputmetrics(), false).stop();
    {
        // The braces end this sample as soon as ExecuteKernels returns, so it does not include
        // gathering the per-layer metrics below.
        const DiagLog::ScopedMetrics timer(*metrics.mutable_contextexecutemetrics(), false);
        m_Context->ExecuteKernels(m_Kernels);
    }
    DiagLog::ScopedMetrics(*metrics.mutable_copyoutputmetrics(), false).stop();

    for (const auto& [id, layer] : m_Layers)
        layer->GetMetrics(diag.AddPerLayerMerics());
}

} // namespace DnnRuntime
