/*
 * Moves a layer record between memory and its stored layer and parameter parts. ReadFields and
 * Descriptor::Write handle what the records share and leave the rest to TransferOwnFields, which
 * serves both directions through a Fields object. When reading, the output shapes are set first,
 * because that function needs them in place. Presence alone marks quantisation: a stored entry
 * means a fixed-point record, so Write leaves out mere placeholders.
 */
#include "serialization/LayerRecord.h"

#include "serialization/Fields.h"
#include "serialization/LayerFields.h"

#include <algorithm>

namespace DlSystem {
namespace {

using LayerDescriptor::Descriptor;

constexpr const char* kOutputDimsKey = "OutputDims";
constexpr const char* kAffinityKey = "layer_affinity";

// At least one shape for each output; those that were not stored are empty.
std::vector<Dims> ReadOutputDims(const Serialization::Reader::ILayer& layer, size_t outputCount)
{
    std::vector<Dims> shapes;
    if (const auto group = layer.GetGroup(kOutputDimsKey, false); group->Exists()) {
        for (size_t i = 0; i < group->GetSize(); ++i)
            shapes.push_back(group->GetUInt64Vector(std::to_string(i).c_str(), false));
    }
    // With two outputs and one stored shape the second comes out empty; surplus stored shapes are
    // kept.
    if (shapes.size() < outputCount)
        shapes.resize(outputCount);
    return shapes;
}

// Whether the quantisation parameters are only those that reading fills in where none were stored.
bool HasOnlyPlaceholders(const Descriptor& record)
{
    const auto isUnset = [](const FixedPointParms& parms) { return parms.GetPrecision() == Precision::Unset; };
    // An empty list counts as well, since all_of is true for it.
    return !record.is_fixed_point &&
           std::all_of(record.fixed_point_parms.begin(), record.fixed_point_parms.end(), isUnset);
}

} // namespace

void Serialization::ReadFields(Descriptor& record, const Reader::ILayer* layer, const Reader::ILayerParams* params)
{
    record.SetOutputDims(ReadOutputDims(*layer, record.GetOutputCount()));
    layer->GetFixedPointParms(record.fixed_point_parms);
    record.is_fixed_point = !record.fixed_point_parms.empty();
    // The flag has to be settled before this fill, which makes the list non-empty. It leaves one
    // placeholder for each output shape.
    if (!record.is_fixed_point)
        record.fixed_point_parms.resize(record.GetOutputDims().size());

    Fields fields(layer, params);
    fields.Sparse(kAffinityKey, record.layer_affinity, Descriptor::kNoAffinity);
    TransferOwnFields(record, fields);
}

void Descriptor::Write(Serialization::Writer::ILayer& layer, Serialization::Writer::ILayerParams& params)
{
    Serialization::Fields fields(layer, params);
    TransferOwnFields(*this, fields);

    params.SetLayerName(m_Name);
    layer.SetName(m_Name);
    layer.SetId(static_cast<uint32_t>(m_Id));
    layer.SetType(GetType());
    layer.SetInputNames(m_Inputs);
    layer.SetOutputNames(m_Outputs);
    if (!m_OutputDims.empty()) {
        const auto group = layer.CreateGroup(kOutputDimsKey);
        for (size_t i = 0; i < m_OutputDims.size(); ++i)
            group->SetUInt64Vector(std::to_string(i), m_OutputDims[i]);
    }
    // Any stored entry makes the record read back as a fixed-point one.
    layer.SetFixedPointParms(HasOnlyPlaceholders(*this) ? std::vector<FixedPointParms>() : fixed_point_parms);
    fields.Sparse(kAffinityKey, layer_affinity, kNoAffinity);
}

} // namespace DlSystem
