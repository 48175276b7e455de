/*
 * Fills the output buffer with the record's values during setup, so no kernel is appended. The
 * values pass through a transform that repeats them in linear order until the output is full.
 */
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "DnnRuntime/tensors/WeightTransform.h"

namespace DnnRuntime {
namespace {

// Repeats the values until the destination is full.
class BroadcastConstTransform final : public WeightTransform {
public:
    explicit BroadcastConstTransform(const Dims& destination) : m_Total(DlSystem::DimSize(destination)) {}

    // Three values for a destination of six are read in the order 0, 1, 2, 0, 1, 2. The repetition
    // ignores axes, so the count has to divide the total.
    void transform(const Dims& sourceDims, WeightWriter& write) override
    {
        // Empty dimensions stand for a single value. A count of zero is refused before it can
        // become a divisor.
        const size_t count = sourceDims.empty() ? 1 : DlSystem::DimSize(sourceDims);
        if (count == 0 || m_Total % count != 0)
            Raise(ErrorCode::GpuLayerParamInvalid, "A constant of ", count, " values cannot fill ", m_Total);
        for (size_t position = 0; position < m_Total; ++position)
            write(position % count, 0, position);
    }

private:
    size_t m_Total;
};

} // namespace

void GpuConstLayer::Setup(NeuralNetworkGpu& network, const LayerDescriptor::Const& record)
{
    GpuBufferCatalog& catalog = network.GetBufferCatalog();
    const std::shared_ptr<GpuWeights> values = GpuWeights::Create(record.value);
    const cl_channel_type given = channelType(values->precision());
    // Floats take the type the context uses for activations, while other types are kept as given.
    const cl_channel_type type = given == CL_FLOAT ? network.GetContext()->ActivationsStorageType() : given;

    const GpuBufferRecord output = CreateOutput(catalog, 0, DataArrangement::BUFFER, type);
    // The host needs write access, because copyFrom fills the tensor below before the catalog's
    // record receives it.
    const auto tensor = CreateBufferTensor(network.GetContext(), output.FullDim(), type, HostAccessType::Write);
    BroadcastConstTransform broadcast(output.FullDim());
    tensor->copyFrom(*values, &broadcast);
    catalog.GetTensorRecord(output.TensorId(0)).SetMemory(tensor);
}

} // namespace DnnRuntime
