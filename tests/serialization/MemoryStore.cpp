/*
 * Keeps network and layer records as typed text in plain structs and plays both sides of the
 * serialization interfaces over them. Of hands a writer to a record, which appends its values;
 * Read and ReadInto hand it a reader, which finds a value by key, checks its type tag and parses
 * the text. Readers and writers hold bare pointers into the stored structs, so these must outlive
 * them; groups and layers sit in lists because adding to a list moves no element. Blobs travel as
 * shared pointers beside a text that shows just their shape, and Edit can alter values between
 * writing and reading.
 */
#include "serialization/MemoryStore.h"

#include "serialization/LayerRegistry.h"

#include <algorithm>
#include <charconv>
#include <sstream>

namespace test {
namespace {

using namespace DlSystem;
using namespace DlSystem::Serialization;
using std::string;
using Value = StoredGroup::Value;

// The unary plus promotes a bool, which to_chars doesn't accept, to int. True thus becomes "1",
// the text GetBool compares with.
template <typename Number>
string Format(Number number)
{
    // Large enough for any value passed here: a 64-bit integer needs at most 20 characters, and a
    // float in its shortest form needs fewer.
    char text[32];
    // Builds the string from a begin and end pointer, since to_chars writes no terminating zero.
    return {text, std::to_chars(std::begin(text), std::end(text), +number).ptr};
}

// Joins with commas, so {0.5, 2} becomes "0.5,2". No element formats to nothing, which is why an
// empty text marks the first one. An empty list gives an empty text, and Parse turns that back
// into an empty list.
template <typename Number>
string Format(const std::vector<Number>& numbers)
{
    string text;
    for (const Number number : numbers)
        text += (text.empty() ? "" : ",") + Format(number);
    return text;
}

// Integers are read as unsigned 64-bit and then narrowed. "-1" wraps to the largest such value,
// and the cast to int32_t brings it back to -1, so one path serves signed and unsigned types. Text
// that doesn't begin with a number makes the standard conversion throw.
template <typename Number>
std::vector<Number> Parse(const string& text)
{
    std::vector<Number> numbers;
    std::istringstream stream(text);
    for (string number; std::getline(stream, number, ',');) {
        if constexpr (std::is_floating_point_v<Number>)
            numbers.push_back(std::stof(number));
        else
            numbers.push_back(static_cast<Number>(std::stoull(number)));
    }
    return numbers;
}

// Works on values and on groups, as both have a key. Entries deduces to a const type for a const
// container, while Edit gets an iterator through which it can erase or assign.
template <typename Entries>
auto FindKey(Entries& entries, const string& key)
{
    return std::find_if(entries.begin(), entries.end(), [&](const auto& entry) { return entry.key == key; });
}

// Returns a pointer into the container, or null for an absent key that isn't required. Values are
// held in a vector, so a pointer to one may dangle once another is added.
template <typename Entries>
auto* Lookup(const Entries& entries, const string& key, bool required)
{
    const auto found = FindKey(entries, key);
    if (found == entries.end() && required)
        throw MissingKey(key);
    return found == entries.end() ? nullptr : &*found;
}

// Serves as the reader of a group, of a layer and of a layer's blobs. A group that does not exist is null.
class StoreReader final : public Reader::IGroup, public Reader::ILayer, public Reader::ILayerParams {
public:
    explicit StoreReader(const StoredGroup* group) : m_Group(group) {}
    // A layer is itself a group, so both pointers refer to the same object and the layer's keys
    // are found as those of any group.
    explicit StoreReader(const StoredLayer* layer) : m_Group(layer), m_Layer(layer) {}

    // This and the getters down to the fixed point parameters need a reader made from a layer; for
    // a plain group m_Layer is null.
    uint32_t GetId() const override { return m_Layer->id; }
    // The pointer belongs to the stored layer and holds only while that layer lives with its name
    // unchanged.
    const char* GetName() const override { return m_Layer->name.c_str(); }
    const char* GetType() const override { return m_Layer->type.c_str(); }
    std::vector<string> GetInputNames() const override { return m_Layer->inputs; }
    std::vector<string> GetOutputNames() const override { return m_Layer->outputs; }
    void GetFixedPointParms(std::vector<FixedPointParms>& out) const override { out = m_Layer->fixedPoint; }

    bool Exists() const override { return m_Group != nullptr; }
    // Counts direct values and direct groups together. Like the lookups below, it needs a group
    // that exists, so Exists has to be asked first when the group was optional.
    size_t GetSize() const override { return m_Group->values.size() + m_Group->groups.size(); }
    bool HasKey(const char* key) const override { return Lookup(m_Group->values, key, false) != nullptr; }

    std::unique_ptr<IGroup> GetGroup(const char* key, bool required) const override
    {
        // An absent optional group still yields a reader, one whose Exists is false, and not a
        // null pointer. An absent required one throws MissingKey.
        return std::make_unique<StoreReader>(Lookup(m_Group->groups, key, required));
    }
    std::vector<std::unique_ptr<IGroup>> GetGroups() const override
    {
        std::vector<std::unique_ptr<IGroup>> groups;
        for (const StoredGroup& group : m_Group->groups)
            groups.push_back(std::make_unique<StoreReader>(&group));
        return groups;
    }

// NOLINTBEGIN(bugprone-macro-parentheses)
#define GETTERS(Name, Type, value)                                                                                     \
    Type Name(const char* key) const override                                                                          \
    {                                                                                                                  \
        return value;                                                                                                  \
    }                                                                                                                  \
    Type Name(const char* key, const Type& fallback) const override                                                    \
    {                                                                                                                  \
        return HasKey(key) ? Name(key) : fallback;                                                                     \
    }
// An absent optional list reads as empty, while a required one goes to Find and throws. Lists
// accept exactly one tag, unlike GetUInt32, which takes four integer types.
#define LIST_GETTER(Name, Type, tag)                                                                                   \
    std::vector<Type> Name(const char* key, bool required) const override                                              \
    {                                                                                                                  \
        return required || HasKey(key) ? Parse<Type>(Find(key, {tag}).text) : std::vector<Type>();                     \
    }
    // NOLINTEND(bugprone-macro-parentheses)
    GETTERS(GetBool, bool, Find(key, {"bool"}).text == "1")
    GETTERS(GetUInt32, uint32_t, Parse<uint32_t>(Find(key, {"u8", "u32", "i32", "u64"}).text).at(0))
    GETTERS(GetInt32, int32_t, static_cast<int32_t>(GetUInt32(key)))
    GETTERS(GetFloat, float, Parse<float>(Find(key, {"f32"}).text).at(0))
    GETTERS(GetString, string, Find(key, {"text"}).text)
    LIST_GETTER(GetInt32Vector, int32_t, "i32[]")
    LIST_GETTER(GetUInt32Vector, uint32_t, "u32[]")
    LIST_GETTER(GetUInt64Vector, size_t, "u64[]")
    LIST_GETTER(GetFloatVector, float, "f32[]")

    SpanPtr GetBlob(const char* key, bool required) const override
    {
        // Gives back the stored blob itself, sharing its data. Null can mean an absent optional
        // key or a key that was written with a null blob.
        return required || HasKey(key) ? Find(key, {"blob"}).blob : nullptr;
    }

private:
    // The lookup is a required one, so it throws before a null could be dereferenced. A wrong type
    // raises a logic_error and not MissingKey, which tells a mismatch between writer and reader
    // from a key that isn't there.
    const Value& Find(const char* key, std::initializer_list<string> types) const
    {
        const Value& value = *Lookup(m_Group->values, key, true);
        if (std::find(types.begin(), types.end(), value.type) == types.end())
            throw std::logic_error(value.key + " is stored as " + value.type);
        return value;
    }

    const StoredGroup* m_Group;
    const StoredLayer* m_Layer = nullptr;
};

// One object takes a layer's fields, its values and its blobs, so all of them land in the same
// stored layer.
class StoreWriter final : public Writer::IGroup, public Writer::ILayer, public Writer::ILayerParams {
public:
    explicit StoreWriter(StoredGroup* group) : m_Group(group) {}
    explicit StoreWriter(StoredLayer* layer) : m_Group(layer), m_Layer(layer) {}

    void SetId(uint32_t id) override { m_Layer->id = id; }
    void SetName(const string& name) override { m_Layer->name = name; }
    void SetType(const string& type) override { m_Layer->type = type; }
    void SetInputNames(const std::vector<string>& names) override { m_Layer->inputs = names; }
    void SetOutputNames(const std::vector<string>& names) override { m_Layer->outputs = names; }
    void SetFixedPointParms(const std::vector<FixedPointParms>& parms) override { m_Layer->fixedPoint = parms; }
    // Kept apart from the layer's name, because NetReader finds the blobs of a layer by this
    // section name.
    void SetLayerName(const string& name) override { m_Layer->blobSection = name; }

    std::unique_ptr<IGroup> CreateGroup(const string& key) override
    {
        // The new writer points at the list element, which stays in place when sibling groups are
        // created later.
        return std::make_unique<StoreWriter>(&m_Group->groups.emplace_back(StoredGroup{key}));
    }

// The tag records which setter was used, so a u8 and a u32 of equal value differ in the text and
// in what Find accepts.
#define SETTER(Name, Type, tag)                                                                                        \
    void Name(const string& key, const Type& value) override                                                           \
    {                                                                                                                  \
        Add({key, tag, Format(value)});                                                                                \
    }
    SETTER(SetBool, bool, "bool")
    SETTER(SetUInt8, uint8_t, "u8")
    SETTER(SetUInt32, uint32_t, "u32")
    SETTER(SetInt32, int32_t, "i32")
    SETTER(SetUInt64, uint64_t, "u64")
    SETTER(SetFloat, float, "f32")
    SETTER(SetInt32Vector, std::vector<int32_t>, "i32[]")
    SETTER(SetUInt32Vector, std::vector<uint32_t>, "u32[]")
    SETTER(SetUInt64Vector, std::vector<size_t>, "u64[]")
    SETTER(SetFloatVector, std::vector<float>, "f32[]")

    void SetString(const string& key, const string& value) override
    {
        Add({key, "text", value});
    }
    void AddBlob(const string& key, SpanPtr blob) override
    {
        // A null blob still leaves its key, with the text "null", so it can be told from a blob
        // that was never written.
        Add({key, "blob", blob ? Format(blob->extent()) : "null", blob});
    }

private:
    void Add(Value value)
    {
        // Lookups return the first match, so a second value under the same key would go unnoticed
        // without this check.
        if (Lookup(m_Group->values, value.key, false) != nullptr)
            throw std::logic_error(value.key + " is written twice");
        m_Group->values.push_back(std::move(value));
    }

    StoredGroup* m_Group;
    StoredLayer* m_Layer = nullptr;
};

class NetReader final : public Reader::INet, public Reader::INetParams {
public:
    explicit NetReader(const StoredNetwork& network) : m_Network(network)
    {
        // The readers are made up front because GetLayers hands out a reference to a vector of
        // pointers. The list keeps earlier addresses good while later readers are added.
        for (const StoredLayer& layer : network.layers)
            m_Layers.push_back(&m_Readers.emplace_back(&layer));
    }

    const std::vector<const Reader::ILayer*>& GetLayers() const override { return m_Layers; }
    std::unique_ptr<Reader::IGroup> GetGroup(const char* key, bool required) const override
    {
        // The temporary reader does only the lookup. The one returned points into the network and
        // outlasts it.
        return StoreReader(&m_Network).GetGroup(key, required);
    }
    // Matches the section name given to SetLayerName, not the layer's name. A layer marked
    // withoutParams answers null, whereas a name that no layer has throws.
    std::unique_ptr<Reader::ILayerParams> GetLayerParams(const char* layerName) const override
    {
        for (const StoredLayer& layer : m_Network.layers) {
            if (layer.blobSection == layerName)
                return layer.withoutParams ? nullptr : std::make_unique<StoreReader>(&layer);
        }
        throw MissingKey(layerName);
    }

private:
    const StoredNetwork& m_Network;
    std::list<StoreReader> m_Readers;
    std::vector<const Reader::ILayer*> m_Layers;
};

class NetWriter final : public Writer::INet, public Writer::INetParams {
public:
    explicit NetWriter(StoredNetwork& network) : m_Network(network) {}

    std::unique_ptr<Writer::IGroup> CreateGroup(const string& key) override
    {
        return StoreWriter(&m_Network).CreateGroup(key);
    }
    Writer::ILayer& AddLayer() override { return m_Writers.emplace_back(&m_Network.layers.emplace_back()); }
    // Returns the writer that AddLayer made last, so a layer must be added before its parameters,
    // and its parameters before the next layer.
    Writer::ILayerParams& AddLayerParams() override { return m_Writers.back(); }

private:
    StoredNetwork& m_Network;
    std::list<StoreWriter> m_Writers;
};

} // namespace

SpanPtr Blob(const Dims& dims)
{
    return std::make_shared<FloatSpan>(dims);
}

// Covers this group's own values alone: nested groups, and a layer's names and id, don't show.
string StoredGroup::Text() const
{
    string text;
    for (const Value& value : values)
        text += (text.empty() ? "" : " ") + value.key + ':' + value.type + '=' + value.text;
    return text;
}

// Words are split at white space, so a value can't contain any. "bias:blob=4,8" splits at its
// first colon and first equals sign into the key bias, the type blob and the text "4,8".
void StoredGroup::Edit(const string& edits)
{
    std::istringstream words(edits);
    for (string word; words >> word;) {
        if (word[0] == '-') {
            const auto found = FindKey(values, word.substr(1));
            // Removing an absent key throws, so a misspelt edit can't leave a test passing on an
            // unchanged layer.
            if (found == values.end())
                throw std::logic_error("cannot apply " + word);
            values.erase(found);
            continue;
        }
        const size_t colon = word.find(':');
        const size_t equals = word.find('=');
        Value value{word.substr(0, colon), word.substr(colon + 1, equals - colon - 1), word.substr(equals + 1)};
        if (value.type == "blob")
            value.blob = Blob(Parse<size_t>(value.text));
        // A replaced value keeps its position and a new one goes to the end. This matters to every
        // comparison of Text, which follows the stored order.
        const auto found = FindKey(values, value.key);
        (found == values.end() ? values.emplace_back() : *found) = std::move(value);
    }
}

StoredLayer StoredLayer::Of(LayerDescriptor::Descriptor& record)
{
    StoredLayer layer;
    StoreWriter writer(&layer);
    record.Write(writer, writer);
    return layer;
}

std::unique_ptr<LayerDescriptor::Descriptor> StoredLayer::Read() const
{
    const StoreReader reader(this);
    // The layer is created through the registry by its stored type name. The reader passed as both
    // layer and parameters is gone when this returns.
    return LayerRegistryV3()->Create(type, &reader, &reader);
}

// Two shapes give the names "out0" and "out1" and the keys "0" and "1" in the group "OutputDims".
// Clearing removes every nested group of the layer, not just that one.
void StoredLayer::SetOutputs(const std::vector<Dims>& shapes)
{
    outputs.clear();
    groups.clear();
    const auto group = StoreWriter(this).CreateGroup("OutputDims");
    for (size_t i = 0; i < shapes.size(); ++i) {
        outputs.push_back("out" + Format(i));
        group->SetUInt64Vector(Format(i), shapes[i]);
    }
}

StoredNetwork StoredNetwork::Of(const NetworkDescriptor& network)
{
    StoredNetwork stored;
    NetWriter writer(stored);
    // Both roles must go to the same writer, as AddLayerParams relies on the layer that AddLayer
    // has just made.
    network.Write(writer, writer);
    return stored;
}

void StoredNetwork::ReadInto(NetworkDescriptor& network) const
{
    const NetReader reader(*this);
    network.Read(&reader, &reader);
}

} // namespace test
