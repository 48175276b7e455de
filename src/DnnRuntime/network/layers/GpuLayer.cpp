/*
 * Gives the GPU layers their common way to turn a record into kernel steps. Buffers are looked up,
 * converted or created through the catalog, and kernels join both the catalog's sequence and the
 * layer's own list through AppendKernel. The per-element helpers build on that, and the squash
 * helpers first try to change the kernel that produced the input before they add one. Failures
 * raise an error that in most cases names the layer or the buffer.
 */
#include "DnnRuntime/network/layers/GpuLayer.h"

#include "DnnRuntime/network/Config.h"
#include "DnnRuntime/network/NeuralNetworkGpu.h"
#include "Infrastructure/Logging/DiagLog/DnnRuntimeDiagLogTypes.pb.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

// Picks the same batch element from each record, in the order of the records. With ids {4, 5} and
// {8, 9}, element 1 gives {5, 9}.
std::vector<int> IdsOfElement(const GpuLayer::Records& records, size_t element)
{
    std::vector<int> ids;
    for (const GpuBufferRecord& record : records)
        ids.push_back(record.TensorId(element));
    return ids;
}

// The first kernel made creates the weights, and the later ones are handed its tensors.
std::function<KernelPtr()> SharingWeights(const GpuLayer::WeightKernelMaker& makeKernel)
{
    // `first` lives inside the returned function, so one function object must serve all kernels
    // that are to share. A copy taken before the first call would create a second set of weights.
    return [makeKernel, first = std::shared_ptr<WeightKernel>()]() mutable {
        // True on the first call only, as `first` is still null then.
        std::shared_ptr<WeightKernel> kernel = makeKernel(!first);
        if (first)
            kernel->ShareWeightsOf(*first);
        else
            first = kernel;
        return kernel;
    };
}

} // namespace

// A precision without a case here gives kNoChannelType and does not raise, so the caller has to
// handle that value.
cl_channel_type channelType(DlSystem::Precision precision)
{
    switch (precision) {
    case DlSystem::Precision::Float32: return CL_FLOAT;
    case DlSystem::Precision::Float16: return CL_HALF_FLOAT;
    case DlSystem::Precision::Int32: return CL_SIGNED_INT32;
    case DlSystem::Precision::UInt8: return CL_UNSIGNED_INT8;
    default: return kNoChannelType;
    }
}

GpuLayer::GpuLayer(const DlSystem::LayerDescriptor::Descriptor& record)
    : m_Id(static_cast<uint32_t>(record.GetId())), m_Name(record.GetName()), m_InputNames(record.GetInputs()),
      m_OutputNames(record.GetOutputs()), m_OutputDims(record.GetOutputDims())
{
    // Output names and dims are read with the same index later, as in CreateOutput, so the two
    // lists must pair up.
    if (m_OutputNames.size() != m_OutputDims.size())
        Raise(ErrorCode::GpuLayerParamInvalid,
              "The number of output buffer names and the number of output dims don't match for layer ", m_Name);
}

std::shared_ptr<IGPUTensor> GpuLayer::GetInputTensor() const
{
    return m_Kernels.empty() ? nullptr : m_Kernels.front()->GetInputTensor(0);
}

void GpuLayer::GetMetrics(DiagLog::LayerMetric& metric) const
{
    metric.set_id(m_Id);
    // A layer without kernels reports its id alone. The early return also protects begin() and
    // rbegin() below, which need at least one entry.
    if (m_Kernels.empty())
        return;

    metric.set_runtime(static_cast<DiagLog::LayerRuntime>(GPUKernel::getDiagRuntime()));
    for (const KernelPtr& kernel : m_Kernels) {
        DiagLog::LayerOpMetric& operation = *metric.add_peropmetrics();
        operation.set_id(kernel->getDiagID());
        kernel->GetMetrics(*operation.mutable_metrics());
    }
    // The layer's time runs from the start of its first kernel to the stop of its last, in the
    // order they were appended, so gaps between kernels count too.
    metric.mutable_metrics()->set_starttime(metric.peropmetrics().begin()->metrics().starttime());
    metric.mutable_metrics()->set_stoptime(metric.peropmetrics().rbegin()->metrics().stoptime());
}

void GpuLayer::RequireIndex(size_t index, size_t count, const char* role) const
{
    if (index >= count)
        Raise(ErrorCode::GpuUnexpectedNameCount, "Layer ", m_Name, " has no ", role, ' ', index);
}

const std::string& GpuLayer::InputName(size_t index) const
{
    RequireIndex(index, m_InputNames.size(), "input");
    return m_InputNames[index];
}

const std::string& GpuLayer::OutputName(size_t index) const
{
    RequireIndex(index, m_OutputNames.size(), "output");
    return m_OutputNames[index];
}

const Dims& GpuLayer::OutputDims(size_t index) const
{
    RequireIndex(index, m_OutputDims.size(), "output");
    return m_OutputDims[index];
}

GpuBufferRecord GpuLayer::StoredInput(GpuBufferCatalog& catalog, size_t index) const
{
    return catalog.GetBufferRecord(InputName(index));
}

GpuBufferRecord GpuLayer::RequireInput(GpuBufferCatalog& catalog, size_t index, DataArrangement arrangement)
{
    return RequireArrangement(catalog, InputName(index), arrangement, m_Kernels);
}

GpuBufferRecord GpuLayer::WithZeroPadding(GpuBufferCatalog& catalog, const GpuBufferRecord& record)
{
    return RequireZeroPadding(record, catalog, m_Kernels);
}

GpuBufferRecord GpuLayer::CreateOutput(GpuBufferCatalog& catalog, size_t index, DataArrangement arrangement,
                                       cl_channel_type type) const
{
    return catalog.CreateBuffer(OutputName(index), OutputDims(index), arrangement, type);
}

GpuBufferRecord GpuLayer::CreateUnfoldedOutput(GpuBufferCatalog& catalog, size_t index, cl_channel_type type)
{
    const GpuBufferRecord output = CreateOutput(catalog, index, DataArrangement::NHWC_IMAGE, type);
    return convert_arrangement(output, catalog, DataArrangement::NHWC_IMAGE, m_Kernels);
}

void GpuLayer::AliasOutput(GpuBufferCatalog& catalog, size_t index, const std::vector<int>& ids) const
{
    const std::string& name = OutputName(index);
    // A tensor for element 0 is enough to show that the name is taken.
    if (catalog.GetId(name, 0) != GpuBufferCatalog::INVALID_ID)
        Raise(ErrorCode::GpuBufferNameReused, "Attempt to create buffer with name ", name, " which is already in use");
    if (!catalog.AliasTensorIds(name, ids, OutputDims(index)))
        Raise(ErrorCode::GpuBufferNotFound, "Layer ", m_Name, " has no tensors for its output ", name);
}

void GpuLayer::AppendKernel(GpuBufferCatalog& catalog, const KernelPtr& kernel, int inputId, int outputId)
{
    AppendKernel(catalog, kernel, std::vector{inputId}, std::vector{outputId});
}

void GpuLayer::AppendKernel(GpuBufferCatalog& catalog, const KernelPtr& kernel, const std::vector<int>& inputIds,
                            const std::vector<int>& outputIds)
{
    // The kernel joins m_Kernels only after the catalog has accepted it. GetInputTensor and
    // GetMetrics rely on the order of that list, so kernels must be appended in the order they are
    // to run.
    if (!catalog.AppendKernelStep(kernel, inputIds, outputIds))
        Raise(ErrorCode::GpuKernelNotSet, "Layer ", m_Name, " failed to add kernel ", kernel->GetName(),
              " to kernel sequence");
    m_Kernels.push_back(kernel);
}

void GpuLayer::AppendPerElement(GpuBufferCatalog& catalog, const Records& inputs, const Records& outputs,
                                const std::function<KernelPtr(size_t)>& makeKernel)
{
    // The first output sets the batch size, so `outputs` must not be empty; at() throws if it is.
    // `inputs` may be empty.
    const size_t batch = outputs.at(0).BatchSize();
    const auto differs = [&](const GpuBufferRecord& record) { return record.BatchSize() != batch; };
    if (std::any_of(inputs.begin(), inputs.end(), differs) || std::any_of(outputs.begin(), outputs.end(), differs))
        Raise(ErrorCode::GpuLayerParamInvalid, "Layer ", m_Name, ": its buffers differ in batch size");

    // With a batch of 2, input ids {3, 4} and output ids {7, 8}, this adds one step from 3 to 7
    // and another from 4 to 8.
    for (size_t element = 0; element < batch; ++element)
        AppendKernel(catalog, makeKernel(element), IdsOfElement(inputs, element), IdsOfElement(outputs, element));
}

void GpuLayer::AppendPerElementSharingWeights(GpuBufferCatalog& catalog, const Records& inputs, const Records& outputs,
                                              const WeightKernelMaker& makeKernel)
{
    // The element index is dropped, since weight kernels differ only in who creates the weights.
    // `next` is held by the closure for the whole loop, which is what lets the later kernels find
    // the first one.
    AppendPerElement(catalog, inputs, outputs, [next = SharingWeights(makeKernel)](size_t) { return next(); });
}

bool GpuLayer::CanSquash(NeuralNetworkGpu& network, const GPUNeuralNetworkKernel& producer, int id) const
{
    // A producer that uses groups is ruled out, whoever reads its tensor.
    if (producer.GroupsAreUsed())
        return false;

    // Layers that add no kernel give a tensor further names. Nothing else sees it only if those form one chain that
    // ends at this layer: each name is no output, and has a single reader, which made the next name from it.
    const Config& config = network.GetConfig();
    const std::vector<std::string>& names = network.GetBufferCatalog().GetTensorRecord(id).Names();
    for (size_t i = 0; i < names.size(); ++i) {
        const Indices& readers = network.OutputBufferToLayerWithInput(names[i]);
        // Suppose the names are {a, b}. The only reader of a must be the layer that outputs b, and
        // the only reader of b must be this layer. The size test below comes before readers[0], so
        // a name without readers is refused and not indexed.
        const std::string nextLayer = i + 1 < names.size() ? config.OutputBufferToLayer(names[i + 1]) : m_Name;
        if (network.IsOutput(names[i]) || readers.size() != 1 || config.LayerIdxToName(readers[0]) != nextLayer)
            return false;
    }
    return true;
}

void GpuLayer::SquashOrAppend(NeuralNetworkGpu& network, const GpuBufferRecord& input,
                              const std::function<bool(GPUNeuralNetworkKernel&)>& trySquash,
                              const std::function<KernelPtr()>& makeKernel)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    // Starts as the input's ids and ends as the output's. If the input has {5, 6}, element 0 is
    // fused and element 1 gets a kernel that writes tensor 9, then output 0 becomes a name for {5,
    // 9}.
    std::vector<int> ids = input.TensorIds();
    for (int& id : ids) {
        // Each element needs a producing kernel here, even one that ends up with a kernel of its
        // own.
        const KernelPtr producer = catalog.GetTensorRecord(id).Producer<GPUNeuralNetworkKernel>();
        if (!producer)
            Raise(ErrorCode::GpuKernelNotSet, "Couldn't find kernel by name ", InputName(0));
        // CanSquash has to come first, because trySquash may change the producer at once, and that
        // must not happen while another reader sees the tensor.
        if (CanSquash(network, *producer, id) && trySquash(*producer))
            continue;

        // The new tensor takes the input's layout, so fused and separate elements can stand side
        // by side in one output.
        const int result = catalog.CreateTensor(input.Layout());
        AppendKernel(catalog, makeKernel(), id, result);
        id = result;
    }
    AliasOutput(catalog, 0, ids);
}

void GpuLayer::SquashOrAppendPerChannel(NeuralNetworkGpu& network, const GpuBufferRecord& input,
                                        const std::function<void(GPUNeuralNetworkKernel&)>& squash,
                                        const WeightKernelMaker& makeKernel)
{
    const auto trySquash = [&](GPUNeuralNetworkKernel& producer) {
        // A kernel applies these before it activates and scales, so it must have neither yet.
        if (!producer.SupportsPreluAndBatchNorm() || producer.UsingPreluOrBatchnorm() ||
            producer.HasActivationFunction() || producer.GetOutputScalingFactor() != 1.0f)
            return false;
        // From here the producer counts as using a PReLU or batch norm, so a second one is turned
        // away by the test above and gets its own kernel.
        squash(producer);
        return true;
    };
    // If all elements are fused, makeKernel is never called and no weight kernel is made.
    SquashOrAppend(network, input, trySquash, SharingWeights(makeKernel));
}

} // namespace DnnRuntime
