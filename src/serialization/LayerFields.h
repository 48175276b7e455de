// The stored form of each layer type, beyond what all records share.
#pragma once

#include "core/network/LayerTypes.h"

namespace DlSystem::Serialization {

class Fields;

// Reads or writes the keys and blobs of the record's own type. For reading, its names and shapes must be in place.
void TransferOwnFields(LayerDescriptor::Descriptor& record, Fields& fields);

} // namespace DlSystem::Serialization
