// A model container in memory. Values are held as text, so that a test can state a stored layer in one line:
//
//     "size:u32=3 scales:f32[]=0.5,2 bias:blob=4,8"
//
// A blob shows as its shape. The readers convert between integer types and between no others.
#pragma once

#include "core/network/NetworkDescriptor.h"
#include "serialization/Reader.h"
#include "serialization/Writer.h"

#include <list>
#include <stdexcept>

namespace test {

struct MissingKey : std::runtime_error {
    using runtime_error::runtime_error;
};

// A blob of zeros.
DlSystem::SpanPtr Blob(const DlSystem::Dims& dims);

struct StoredGroup {
    struct Value {
        std::string key;
        std::string type;
        std::string text;
        DlSystem::SpanPtr blob;
    };

    // The values, in the order in which they were written.
    std::string Text() const;
    // Each word is "key:type=value", which adds or replaces a value, or "-key", which removes it.
    void Edit(const std::string& edits);

    std::string key;
    std::vector<Value> values;
    std::list<StoredGroup> groups;
};

struct StoredLayer : StoredGroup {
    static StoredLayer Of(DlSystem::LayerDescriptor::Descriptor& record);
    std::unique_ptr<DlSystem::LayerDescriptor::Descriptor> Read() const;

    // Replaces the output shapes, and gives the layer a name for each.
    void SetOutputs(const std::vector<DlSystem::Dims>& shapes);

    uint32_t id = 0;
    std::string name;
    std::string type;
    std::string blobSection;
    std::vector<std::string> inputs;
    std::vector<std::string> outputs;
    std::vector<DlSystem::FixedPointParms> fixedPoint;
    // Its network's container answers no parameters for it.
    bool withoutParams = false;
};

struct StoredNetwork : StoredGroup {
    static StoredNetwork Of(const DlSystem::NetworkDescriptor& network);
    void ReadInto(DlSystem::NetworkDescriptor& network) const;

    std::list<StoredLayer> layers;
};

} // namespace test
