// The base of the GPU layers. A layer's Setup turns its record into kernel steps over the catalog's tensor ids, while
// no memory exists yet; afterwards the layer only reports the times of its kernels.
#pragma once

#include "DnnRuntime/kernels/WeightKernel.h"
#include "DnnRuntime/network/ArrangementConversion.h"
#include "core/Precision.h"
#include "core/network/Descriptor.h"

#include <functional>

namespace DiagLog {
class LayerMetric;
}

namespace DnnRuntime {

class NeuralNetworkGpu;

constexpr cl_channel_type kNoChannelType = ~cl_channel_type{0};
cl_channel_type channelType(DlSystem::Precision precision);

class GpuLayer {
public:
    using Records = std::vector<GpuBufferRecord>;

    explicit GpuLayer(const DlSystem::LayerDescriptor::Descriptor& record);

    uint32_t GetId() const { return m_Id; }
    const std::string& GetName() const { return m_Name; }
    const KernelList& GetKernels() const { return m_Kernels; }
    KernelList& GetKernels() { return m_Kernels; }

    // The first input of the first kernel; null without kernels.
    std::shared_ptr<IGPUTensor> GetInputTensor() const;
    void GetMetrics(DiagLog::LayerMetric& metric) const;

    // The rest is for Setup. An index counts the record's inputs or outputs, and raises past their end.

    const std::string& InputName(size_t index) const;
    const std::string& OutputName(size_t index) const;
    const Dims& OutputDims(size_t index) const;

    // An input as it is stored, or converted by kernels that then belong to this layer.
    GpuBufferRecord StoredInput(GpuBufferCatalog& catalog, size_t index) const;
    GpuBufferRecord RequireInput(GpuBufferCatalog& catalog, size_t index, DataArrangement arrangement);

    // For kernels that sum across channels without knowing how many are real.
    GpuBufferRecord WithZeroPadding(GpuBufferCatalog& catalog, const GpuBufferRecord& record);

    // An output with new tensors, or as a name for tensors that exist: one for each batch element, in order.
    GpuBufferRecord CreateOutput(GpuBufferCatalog& catalog, size_t index, DataArrangement arrangement,
                                 cl_channel_type type) const;
    void AliasOutput(GpuBufferCatalog& catalog, size_t index, const std::vector<int>& ids) const;

    // An NHWC_IMAGE output for kernels that cannot address a folded image; it is refused as such an input would be.
    GpuBufferRecord CreateUnfoldedOutput(GpuBufferCatalog& catalog, size_t index, cl_channel_type type);

    void AppendKernel(GpuBufferCatalog& catalog, const KernelPtr& kernel, int inputId, int outputId);
    void AppendKernel(GpuBufferCatalog& catalog, const KernelPtr& kernel, const std::vector<int>& inputIds,
                      const std::vector<int>& outputIds);

    // One kernel for each batch element, over that element of every record. They must all have the same batch.
    void AppendPerElement(GpuBufferCatalog& catalog, const Records& inputs, const Records& outputs,
                          const std::function<KernelPtr(size_t element)>& makeKernel);

    // The same for kernels with weights: the first is asked to create them, and the others are handed its tensors.
    using WeightKernelMaker = std::function<std::shared_ptr<WeightKernel>(bool createWeights)>;
    void AppendPerElementSharingWeights(GpuBufferCatalog& catalog, const Records& inputs, const Records& outputs,
                                        const WeightKernelMaker& makeKernel);

    // Whether this layer may change what `producer` writes to tensor `id`, which holds only if nothing else sees it.
    bool CanSquash(NeuralNetworkGpu& network, const GPUNeuralNetworkKernel& producer, int id) const;

    // Makes output 0 from `input`, a form of input 0. For each batch element whose producer may be changed, `trySquash`
    // may fuse the operation into it and return true; any other element gets a kernel of its own.
    void SquashOrAppend(NeuralNetworkGpu& network, const GpuBufferRecord& input,
                        const std::function<bool(GPUNeuralNetworkKernel& producer)>& trySquash,
                        const std::function<KernelPtr()>& makeKernel);

    // The same for a PReLU or a batch norm, which `squash` hands to a producer that can still take one. The kernels of
    // the other elements share their weights.
    void SquashOrAppendPerChannel(NeuralNetworkGpu& network, const GpuBufferRecord& input,
                                  const std::function<void(GPUNeuralNetworkKernel& producer)>& squash,
                                  const WeightKernelMaker& makeKernel);

private:
    void RequireIndex(size_t index, size_t count, const char* role) const;

    uint32_t m_Id;
    std::string m_Name;
    std::vector<std::string> m_InputNames;
    std::vector<std::string> m_OutputNames;
    std::vector<Dims> m_OutputDims;
    KernelList m_Kernels;
};

} // namespace DnnRuntime
