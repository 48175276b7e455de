// The sizes at which a record that is valid still cannot become a GPU layer: the validator measures only some layer
// types, before their channels are padded, and knows nothing of allocations or of the kernels' 16-bit arguments.
// The support check loads no driver, so these are the limits of the devices that the validator answers for.
#pragma once

#include "core/network/NetworkDescriptor.h"

#include <string>

namespace mvx::velto::gpu {

// The first limit that the record exceeds, in words, or an empty text. The record has passed the validator.
std::string ExceededRuntimeLimit(const DlSystem::LayerDescriptor::Descriptor& layer,
                                 const DlSystem::NetworkDescriptor& net, bool halfStorage);

} // namespace mvx::velto::gpu
