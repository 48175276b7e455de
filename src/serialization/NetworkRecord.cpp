// The stored form of a network: a group of buffer records, then the layers in order.
#include "core/network/ElementwiseLayers.h"
#include "core/network/NetworkDescriptor.h"
#include "serialization/LayerRegistry.h"
#include "serialization/Writer.h"

#include <algorithm>

namespace DlSystem {
namespace {

// SetArgs writes under this key and GetArgs looks it up as optional, so a name changed on one side
// would read as a network without buffer records, not as an error.
constexpr const char* kBuffersKey = "BufferInfos";

// "data_size" tells only two precisions apart. Any other is stored as a float buffer, with its code under "precision".
constexpr uint32_t kFloatBits = 32;
constexpr uint32_t kFixedPointBits = 8;

// Sizes other than 32 all give Qmn8, not 8 alone. SetArgs calls this too, to learn what GetArgs
// would conclude from the size, and adds the code only where that differs.
Precision PrecisionOfSize(uint32_t dataSize)
{
    return dataSize == kFloatBits ? Precision::Float32 : Precision::Qmn8;
}

// Vectors of annotations and of integers are unrelated types, so the elements are cast one by one.
// Order and length stay, and empty gives empty.
template <typename To, typename From>
std::vector<To> CastEach(const std::vector<From>& values)
{
    std::vector<To> result(values.size());
    std::transform(values.begin(), values.end(), result.begin(), [](From value) { return static_cast<To>(value); });
    return result;
}

} // namespace

void NetworkDescriptor::GetArgs(const Serialization::Reader::INet* net)
{
    const auto buffers = net->GetGroup(kBuffersKey, false);
    if (!buffers->Exists())
        return;
    for (const auto& buffer : buffers->GetGroups()) {
        auto axes = CastEach<AxisAnnotation>(buffer->GetInt32Vector("axis_order", false));
        // The size supplies the default for the code: without either key the result is Float32,
        // with size 8 alone it is Qmn8, and a stored code wins over the size.
        const Precision bySize = PrecisionOfSize(buffer->GetUInt32("data_size", kFloatBits));
        const auto precision = static_cast<Precision>(buffer->GetUInt32("precision", static_cast<uint32_t>(bySize)));
        AppendBufferInfo(
            {buffer->GetString("name"), buffer->GetUInt64Vector("dims", false), precision, std::move(axes)});
    }
}

void NetworkDescriptor::SetArgs(Serialization::Writer::INet& net) const
{
    // No group is made for an empty list; GetArgs accepts its absence.
    if (m_BufferInfos.empty())
        return;
    const auto buffers = net.CreateGroup(kBuffersKey);
    for (size_t i = 0; i < m_BufferInfos.size(); ++i) {
        const BufferInfo& info = m_BufferInfos[i];
        const auto buffer = buffers->CreateGroup(std::to_string(i));
        buffer->SetString("name", info.name);
        const uint32_t dataSize = info.precision == Precision::Qmn8 ? kFixedPointBits : kFloatBits;
        buffer->SetUInt32("data_size", dataSize);
        // Float32 with size 32 and Qmn8 with size 8 need no code. Unset gets none either, so it is
        // stored as size 32 and comes back as Float32.
        if (info.precision != PrecisionOfSize(dataSize) && info.precision != Precision::Unset)
            buffer->SetUInt32("precision", static_cast<uint32_t>(info.precision));
        buffer->SetUInt64Vector("dims", info.dims);
        if (!info.axis_order.empty())
            buffer->SetInt32Vector("axis_order", CastEach<int32_t>(info.axis_order));
    }
}

void NetworkDescriptor::Read(const Serialization::Reader::INet* net, const Serialization::Reader::INetParams* params)
{
    // Buffers come first because the loop below looks them up to set their types.
    GetArgs(net);
    for (const Serialization::Reader::ILayer* stored : net->GetLayers()) {
        const auto blobs = params->GetLayerParams(stored->GetName());
        PushLayer(LayerRegistryV3()->Create(stored->GetType(), stored, blobs.get()));

        const Layer& layer = *m_Layers.back();
        if (const auto* input = dynamic_cast<const LayerDescriptor::Input*>(&layer))
            input_entries.emplace_back(input->GetName(), input->input_dims);
        for (const std::string& name : layer.GetOutputs()) {
            // SetArgs stores no type, so it is taken from the layer that outputs the buffer. An
            // output without a buffer record is skipped.
            if (BufferInfo* buffer = GetBufferInfo(name.c_str()))
                buffer->type = layer.GetBufferType(name);
        }
    }
}

void NetworkDescriptor::Write(Serialization::Writer::INet& net, Serialization::Writer::INetParams& params) const
{
    SetArgs(net);
    for (Layer* layer : m_Layers) {
        // The blob section belongs to the layer added last, so the layer comes first.
        Serialization::Writer::ILayer& stored = net.AddLayer();
        layer->Write(stored, params.AddLayerParams());
    }
}

} // namespace DlSystem
