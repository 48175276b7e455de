// One record of every layer type, with no member at its default, and the form in which it is stored.
#pragma once

#include "serialization/MemoryStore.h"

namespace test {

using ShapeList = std::vector<DlSystem::Dims>;

struct Sample {
    std::shared_ptr<DlSystem::LayerDescriptor::Descriptor> record;
    std::string stored;
    // Names every optional key, as the edits that turn `stored` into what is written when they were all absent.
    std::string defaults;
};

const std::vector<Sample>& Samples();

// The sample of that type as it is stored, with the edits applied. Its name is "L".
StoredLayer Stored(const std::string& type, const std::string& edits = "", const ShapeList& outputs = {{1, 8, 8, 16}});

} // namespace test
