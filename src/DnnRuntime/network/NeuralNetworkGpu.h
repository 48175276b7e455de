// The GPU network: visiting a layer record sets up its GPU layer, and an execution runs all of their kernels.
#pragma once

#include "DnnRuntime/network/GpuLayerTypes.h"
#include "DnnRuntime/network/INeuralNetwork.h"
#include "DnnRuntime/tensors/GpuBufferCatalog.h"
#include "Infrastructure/Logging/DiagLog/IObject.h"

#include <map>
#include <set>

namespace DlSystem {
class NetworkDescriptor;
}

namespace DiagLog {
class NetworkInitMessage;
}

namespace DnnRuntime {

class Config;
class GPUBufferTensor;
class GpuLayer;
class INeuralNetworkConfig;
struct BufferTransition;

using BufferTransitions = std::vector<std::shared_ptr<BufferTransition>>;

enum GpuNetworkType : uint32_t {
    GPU_NETWORK_FLOAT,
    GPU_NETWORK_HALF_HYBRID, // half storage, float arithmetic
    GPU_NETWORK_HALF,
};

const char* GpuNetworkTypeAsStr(GpuNetworkType type);

class NeuralNetworkGpu final : public INeuralNetwork, public DiagLog::IObject {
public:
    // Sets up every layer and gives each transition its copy function. `config` must outlive the network.
    static std::shared_ptr<NeuralNetworkGpu> Create(const Config& config,
                                                    const std::shared_ptr<INeuralNetworkConfig>& options,
                                                    DlSystem::NetworkDescriptor& network, BufferTransitions& inputs,
                                                    BufferTransitions& outputs);

    NeuralNetworkGpu(const Config& config, GpuNetworkType type, const std::shared_ptr<INeuralNetworkConfig>& options);
    ~NeuralNetworkGpu() override;

#define TAVRIN_DECLARE_ADD(Add, Record, Layer) void Add(DlSystem::LayerDescriptor::Record& record) override;
    TAVRIN_GPU_LAYERS(TAVRIN_DECLARE_ADD)
#undef TAVRIN_DECLARE_ADD

    // Allocates the memory, builds the programs and sets every kernel's arguments: what can fail, fails here.
    void FinishInit(InitBlobSet* blobs) override;
    void ForwardPropagate(DiagLogWrapper& diag) override;
    uint64_t getDiagID() const override
    {
        return m_DiagID;
    }

    const std::shared_ptr<GPUContext>& GetContext() const
    {
        return m_Context;
    }
    GpuBufferCatalog& GetBufferCatalog()
    {
        return *m_Catalog;
    }
    const Config& GetConfig() const
    {
        return m_Config;
    }

    // Only layers that have kernels are kept.
    void AddLayer(std::shared_ptr<GpuLayer> layer);
    const std::shared_ptr<GpuLayer>& GetLayerByID(int id) const;

    DlSystem::Dims GetDims(const std::string& buffer) const;
    cl_channel_type ScalarTypeOf(const std::string& buffer) const;
    const std::vector<size_t>& OutputBufferToLayerWithInput(const std::string& buffer) const;

    // In debug mode every buffer is one, so that no layer is fused into another.
    bool IsOutput(const std::string& buffer) const
    {
        return m_DebugMode || m_OutputNames.count(buffer) != 0;
    }

    // Host tensors are the buffers through which data enters and leaves; each is known by its index. An input's is
    // either reserved first and inserted by its input layer, or added at once.
    size_t AddHostTensor(bool isInput, std::shared_ptr<GPUBufferTensor> tensor);
    size_t ReserveInputTensor(const std::string& buffer);
    void InsertInputTensor(const std::string& buffer, std::shared_ptr<GPUBufferTensor> tensor);
    size_t AddInputTensor(const std::string& buffer);
    std::shared_ptr<GPUBufferTensor> AddOutputTensor(const std::string& buffer);
    const std::shared_ptr<GPUBufferTensor>& GetTensor(size_t index) const;

private:
    struct HostTensor {
        bool isInput;
        std::shared_ptr<GPUBufferTensor> tensor;
    };

    void Init(DlSystem::NetworkDescriptor& network, BufferTransitions& outputs);

    const Config& m_Config;
    std::shared_ptr<GPUContext> m_Context;
    std::unique_ptr<GpuBufferCatalog> m_Catalog;
    std::vector<HostTensor> m_HostTensors;
    std::map<std::string, cl_channel_type> m_ScalarTypes;
    std::map<std::string, size_t> m_ReservedInputs;
    std::map<int, std::shared_ptr<GpuLayer>> m_Layers;
    std::set<std::string> m_OutputNames;
    std::vector<std::shared_ptr<IGPUKernel>> m_Kernels;
    DiagLog::GlobalSeqID m_DiagID;
    std::unique_ptr<DiagLog::NetworkInitMessage> m_InitRecord;
    GpuNetworkType m_Type;
    bool m_DebugMode;
};

} // namespace DnnRuntime
