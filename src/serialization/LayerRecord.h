// Reads one layer record from its stored form. Descriptor::Write is the other direction.
#pragma once

#include "core/network/Descriptor.h"
#include "serialization/Reader.h"

#include <memory>

namespace DlSystem::Serialization {

// Fills in a new record that has only its name, id and buffer names.
void ReadFields(LayerDescriptor::Descriptor& record, const Reader::ILayer* layer, const Reader::ILayerParams* params);

template <typename Record>
std::unique_ptr<Record> ReadRecord(const Reader::ILayer* layer, const Reader::ILayerParams* params)
{
    auto record =
        std::make_unique<Record>(layer->GetName(), LayerDescriptor::Shapes(), static_cast<int32_t>(layer->GetId()),
                                 layer->GetInputNames(), layer->GetOutputNames());
    ReadFields(*record, layer, params);
    return record;
}

} // namespace DlSystem::Serialization
