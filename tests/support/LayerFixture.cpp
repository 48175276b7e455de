/*
 * Runs the layer records that a test appended through a real GPU runtime and hands the outputs
 * back as host tensors. Input and AddCustom append to m_Records; Build passes those records and
 * the precision of each buffer to a new runtime, and Execute wraps host values in user buffers for
 * it. Build has to come before Execute and KernelNames, which go through pointers that it sets.
 * Debug mode is read in Build alone, and precisions must stay the same from Build to Execute.
 * Input values are read afresh on each Execute, so one built network can run on several sets of
 * them.
 */
#include "support/LayerFixture.h"

#include "DnnRuntime/kernels/layout/ZeroPadImageKernel.h"
#include "DnnRuntime/network/GpuRuntime.h"
#include "DnnRuntime/network/NeuralNetworkConfig.h"
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "DnnRuntime/tensors/UserBuffer.h"
#include "Infrastructure/Logging/DiagLog/MemPool.h"
#include "support/Elements.h"

#include <algorithm>
#include <list>

namespace test {
namespace {

using namespace DnnRuntime;

// Carries a callback in the place of a fixed layer type: when a network visits the record, the
// callback decides which kernels and outputs the new layer gets.
class CustomRecord final : public Descriptor {
public:
    CustomRecord(const std::string& name, const Shapes& dims, int id, const Names& inputs, const Names& outputs,
                 Network::Setup setup)
        : Descriptor(name, dims, id, inputs, outputs), m_Setup(std::move(setup))
    {}

    const char* GetType() const override { return "Custom"; }

    void AddToNetwork(DlSystem::ILayerAggregate* visitor) override
    {
        // The cast to a reference throws std::bad_cast for a visitor that is not a GPU network.
        auto& network = dynamic_cast<NeuralNetworkGpu&>(*visitor);
        auto layer = std::make_shared<GpuLayer>(*this);
        // The setup runs first, so the network receives a layer that already has its kernels and
        // outputs.
        m_Setup(*layer, network);
        network.AddLayer(layer);
    }

private:
    Network::Setup m_Setup;
};

// Works on the dims after RoundUp4Back, so it covers the padding channels too. The channel count
// from before the rounding goes to the kernel as an argument, which lets it tell the real channels
// from the padding.
class DirtyPaddingKernel final : public GPUNeuralNetworkKernel {
public:
    DirtyPaddingKernel(const ContextPtr& context, const Dims& dims)
        : GPUNeuralNetworkKernel(context, "dirty_padding", ActivationsSlotFor(dims), ActivationsSlotFor(dims)),
          m_Channels(dims.back())
    {
        m_InputDim = m_OutputDim = RoundUp4Back(dims);
        m_GlobalKernelDim = ComputeGlobalKernelDimFromTensorDim(dims);
    }

private:
    void SetupKernelArguments(cl::Kernel& kernel) override
    {
        SetArguments(kernel, Input(0), Output(0), Int(m_Channels), FoldOf(InputImage(0)));
    }

    size_t m_Channels;
};

// Gives the layer's input 0 again as output 0, in the requested form. DirtyImage and Degenerate
// create an output, add kernels that write it and return early. The other forms pass on the
// tensors they end up with as an alias. Stored::Image does not get here, because Input adds no
// layer for it.
void Store(GpuLayer& layer, GpuBufferCatalog& catalog, Stored stored)
{
    const ContextPtr& context = catalog.Context();
    const GpuBufferRecord image = layer.StoredInput(catalog, 0);
    const cl_channel_type type = image.ScalarType();
    if (stored == Stored::DirtyImage) {
        layer.AppendPerElement(
            catalog, {image}, {layer.CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE, type)},
            [&](size_t) { return std::make_shared<DirtyPaddingKernel>(context, image.NaturalDim()); });
        return;
    }

    GpuBufferRecord record = layer.RequireInput(catalog, 0, DataArrangement::BUFFER);
    if (stored == Stored::Degenerate) {
        const GpuBufferRecord output = layer.CreateOutput(catalog, 0, DataArrangement::NHWC_IMAGE_DEGENERATE, type);
        // One kernel for each batch image: all read the same buffer, tensor 0, and kernel i writes
        // image i.
        for (size_t i = 0; i < output.BatchSize(); ++i)
            layer.AppendKernel(catalog,
                               CreateZeroPadImageKernel(context, i, type, record.FullDim(), output.PaddedDim()),
                               record.TensorId(0), output.TensorId(i));
        return;
    }
    if (stored == Stored::Feature)
        record = flatten_buffer(record, catalog, layer.GetKernels(), record.FullDim().size() - 1);
    if (stored == Stored::Btf)
        record = convert_arrangement(record, catalog, DataArrangement::BTF_IMAGE, layer.GetKernels());
    // For Stored::Buffer neither conversion above applied, so the output is the buffer from
    // RequireInput itself.
    layer.AliasOutput(catalog, 0, record.TensorIds());
}

// The host's memory for one input or output.
class HostMemory {
public:
    // Each element has a 32-bit word reserved whatever the precision; halves are packed from the
    // start and fill only the first half of the storage.
    HostMemory(const Tensor& values, Precision precision)
        : m_Dims(values.dims), m_Type(channelType(precision)), m_Words(values.values.size()),
          m_Buffer(m_Words.data(), {values.values.size()}, precision)
    {
        WithElementType(m_Type, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            std::transform(values.values.begin(), values.values.end(), reinterpret_cast<T*>(m_Words.data()),
                           FromDouble<T>);
        });
    }

    UserBuffer* Buffer() { return &m_Buffer; }

    Tensor Values() const
    {
        Tensor values(m_Dims);
        WithElementType(m_Type, [&](auto* tag) {
            using T = std::remove_pointer_t<decltype(tag)>;
            const T* elements = reinterpret_cast<const T*>(m_Words.data());
            std::transform(elements, elements + values.values.size(), values.values.begin(), ToDouble<T>);
        });
        return values;
    }

private:
    Dims m_Dims;
    cl_channel_type m_Type;
    // Must stay declared before m_Buffer, whose initializer takes the address of these words.
    std::vector<uint32_t> m_Words;
    UniformUserBuffer m_Buffer;
};

} // namespace

Network::Network(Mode mode) : m_Mode(mode), m_Message(DiagLog::MemPool::GetDiagMsg()) {}

Network::~Network() = default;

// A re-stored input takes two records: "x" becomes the network input "x.host", and a custom layer
// turns that into "x". The layer under test reads "x" in both cases, and m_Inputs is keyed by "x"
// as well.
void Network::Input(const std::string& name, const Tensor& values, Stored stored)
{
    const std::string hostName = stored == Stored::Image ? name : name + ".host";
    Append(DlSystem::LayerDescriptor::Input(hostName, values.dims, NextId()));
    m_Inputs[name] = values;
    if (stored != Stored::Image)
        AddCustom(name, values.dims, hostName,
                  [stored](GpuLayer& layer, NeuralNetworkGpu& gpu) { Store(layer, gpu.GetBufferCatalog(), stored); });
}

void Network::IntInput(const std::string& name, const Tensor& values)
{
    Input(name, values);
    SetPrecision(name, Precision::Int32);
}

void Network::AddCustom(const Names& outputs, const Shapes& dims, const Names& inputs, Setup setup)
{
    Append(CustomRecord("custom" + std::to_string(NextId()), dims, NextId(), inputs, outputs, std::move(setup)));
}

// An override counts for exactly the buffer named, so one for "x" does not reach "x.host". Half
// and Hybrid give Float32 here, as they change only the runtime's configuration.
Precision Network::PrecisionOf(const std::string& buffer) const
{
    if (const auto set = m_Precisions.find(buffer); set != m_Precisions.end())
        return set->second;
    return m_Mode == Mode::HalfTensors ? Precision::Float16 : Precision::Float32;
}

void Network::Build(const Names& outputs)
{
    const auto config = INeuralNetworkConfig::CreateNeuralNetworkConfig();
    config->Set(INeuralNetworkConfig::GPU, true);
    config->Set(INeuralNetworkConfig::HALF_FLOAT_GPU_MATH, m_Mode == Mode::Half);
    config->Set(INeuralNetworkConfig::HALF_FLOAT_GPU_STORAGE, m_Mode == Mode::Half || m_Mode == Mode::Hybrid);
    config->Set(INeuralNetworkConfig::DEBUG_MODE, m_DebugMode);

    // The runtime keeps its network to itself, so a last record that adds nothing catches hold of it.
    CustomRecord probe("probe", {}, -1, {}, {}, [this](GpuLayer&, NeuralNetworkGpu& gpu) { m_Gpu = &gpu; });
    DlSystem::NetworkDescriptor records(false);
    for (Descriptor* record : m_Records.GetLayers())
        records.AppendLayer(record);
    records.AppendLayer(&probe);
    // The loop variable is a copy, so setting its precision leaves m_Records as it was. An info
    // that the new descriptor already has under this name is overwritten, not added twice.
    for (DlSystem::BufferInfo buffer : m_Records.GetBufferInfos()) {
        buffer.precision = PrecisionOf(buffer.name);
        if (DlSystem::BufferInfo* appended = records.GetBufferInfo(buffer.name.c_str()))
            *appended = std::move(buffer);
        else
            records.AppendBufferInfo(std::move(buffer));
    }

    m_Outputs = outputs.list;
    m_Runtime = std::make_unique<GpuRuntime>(records, m_Outputs, config, *m_Message);
}

std::vector<Tensor> Network::Execute()
{
    // A list, because the map keeps pointers into its elements: a growing vector would move them
    // and leave those pointers dangling.
    std::list<HostMemory> inputs;
    vtu::DlSystem::UserBufferMap inputMap;
    for (const std::string& name : m_Runtime->GetInputNames()) {
        // "x.host" has no entry of its own and is cut at its last dot to "x". Trying the full name
        // first keeps input names that contain a dot working.
        const Tensor& values = m_Inputs.at(m_Inputs.count(name) != 0 ? name : name.substr(0, name.rfind('.')));
        inputMap.add(name.c_str(), inputs.emplace_back(values, PrecisionOf(name)).Buffer());
    }

    constexpr double kPoison = 113;
    std::list<HostMemory> outputs;
    vtu::DlSystem::UserBufferMap outputMap;
    for (const std::string& name : m_Outputs) {
        // Outputs start out filled with kPoison, so an element that the run leaves unwritten comes
        // back as 113 and not as a plausible 0.
        const Tensor poison = Map(Tensor(m_Records.GetBufferInfo(name.c_str())->dims), [](double) { return kPoison; });
        outputMap.add(name.c_str(), outputs.emplace_back(poison, PrecisionOf(name)).Buffer());
    }

    m_Runtime->Execute(inputMap, outputMap, *m_Message);
    std::vector<Tensor> results;
    for (const HostMemory& output : outputs)
        results.push_back(output.Values());
    return results;
}

std::vector<Tensor> Network::Run(const Names& outputs)
{
    Build(outputs);
    return Execute();
}

testing::AssertionResult Network::Gives(const std::string& output, const Tensor& expected)
{
    return Matches(Run(output).at(0), expected, Tolerance(m_Mode)) << " (" << m_Mode << ")";
}

testing::AssertionResult Network::GivesExactly(const std::string& output, const Tensor& expected)
{
    return Matches(Run(output).at(0), expected) << " (" << m_Mode << ")";
}

Network::Strings Network::KernelNames() const
{
    std::vector<std::shared_ptr<IGPUKernel>> kernels;
    m_Gpu->GetBufferCatalog().GetKernelSequence(kernels);
    Strings names;
    for (const auto& kernel : kernels)
        names.push_back(kernel->GetName());
    return names;
}

size_t Network::CountKernels(const std::string& name) const
{
    const Strings names = KernelNames();
    return std::count(names.begin(), names.end(), name);
}

} // namespace test
