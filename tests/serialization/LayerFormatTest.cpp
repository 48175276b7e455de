// The stored form of single layer records, and the registry that reads them.
#include "core/network/Layers.h"
#include "serialization/LayerRegistry.h"
#include "serialization/Samples.h"
#include "support/LogCapture.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

#include <cstdio>
#include <set>

namespace test {
namespace {

using namespace DlSystem;
using namespace DlSystem::LayerDescriptor;

// Reads a stored sample of the given type after applying the edits, where "key:type=value" sets a
// value and "-key" removes one. The record is returned as a copy because the one that was read
// dies with this statement. A record of another class makes the cast throw.
template <typename Layer>
Layer ReadAs(const std::string& edits = "", const ShapeList& outputs = {{1, 8, 8, 16}})
{
    return dynamic_cast<Layer&>(*Stored(LayerTraits<Layer>::kType, edits, outputs).Read());
}

// Reads a record and stores it again, so the result shows what the reader made of unusual values.
std::string Rewritten(const StoredLayer& layer)
{
    return StoredLayer::Of(*layer.Read()).Text();
}

TEST(LayerFormat, EveryTypeIsStoredInItsFormAndReadBack)
{
    std::set<std::string> types;
    for (const auto& [record, text, defaults] : Samples()) {
        SCOPED_TRACE(record->GetType());
        const StoredLayer stored = StoredLayer::Of(*record);
        EXPECT_EQ(stored.Text(), text);

        const auto read = stored.Read();
        // Storing the record again reveals a value that the reader lost or changed, which the
        // comparison before reading cannot show.
        EXPECT_EQ(StoredLayer::Of(*read).Text(), text);
        EXPECT_STREQ(read->GetType(), record->GetType());
        EXPECT_EQ(read->GetName(), "L");
        EXPECT_EQ(read->GetId(), 7);
        EXPECT_EQ(read->GetInputs(), record->GetInputs());
        EXPECT_EQ(read->GetOutputs(), record->GetOutputs());
        EXPECT_EQ(read->GetOutputDims(), record->GetOutputDims());
        types.insert(read->GetType());
    }
#define TYPE_NAME(Type, Add, text) #Type,
    // Proves that the samples cover every layer type, so a new type without a sample fails here.
    EXPECT_EQ(types, (std::set<std::string>{TAVRIN_LAYER_TYPES(TYPE_NAME)}));
}

// The samples set all flags of a record alike, so two flags under each other's keys would pass there.
TEST(LayerFormat, FlagsKeepToTheirKeys)
{
    // Each line changes one flag against the rest of its sample. A reader that took the flag from
    // another key would return that key's value and fail.
    EXPECT_TRUE(ReadAs<BatchNorm>("mu_sigma:bool=1").mu_sigma);
    EXPECT_FALSE(ReadAs<LSTM>("backward:bool=0").backward);
    EXPECT_FALSE(ReadAs<Upsample>("sparse_mode:bool=0").sparse_mode);
    EXPECT_FALSE(ReadAs<Scaling>("align_corners:bool=0").parms.align_corners);
    EXPECT_FALSE(ReadAs<BboxTransform>("apply_scale:bool=0").apply_scale);
    EXPECT_FALSE(ReadAs<ExtractGlimpse>("centered:bool=0").parms.centered);
    EXPECT_FALSE(ReadAs<ExtractGlimpse>("normalized:bool=0").parms.normalized);
}

TEST(LayerFormat, OptionalKeysHaveTheirDefaultsAndAllOthersAreRequired)
{
    for (const auto& [record, text, defaults] : Samples()) {
        SCOPED_TRACE(record->GetType());
        const StoredLayer full = StoredLayer::Of(*record);
        // Gathers the removal of all optional keys at once, while the loop goes over the untouched
        // original.
        StoredLayer bare = full;
        for (const StoredGroup::Value& value : full.values) {
            // The defaults list a key as "key:type=value" if it is written back with its default,
            // or as "-key" if it stays out. The spaces around the text make whole words match, so
            // that "-size_x" does not count as a mention of "size".
            const std::string words = ' ' + defaults + ' ';
            if (words.find(' ' + value.key + ':') != std::string::npos ||
                words.find(" -" + value.key + ' ') != std::string::npos) {
                bare.Edit('-' + value.key);
                continue;
            }
            // Starts again from the full record, so the exception can only come from the one key
            // removed here.
            StoredLayer broken = full;
            broken.Edit('-' + value.key);
            EXPECT_THROW(broken.Read(), MissingKey) << value.key;
        }
        // The record without its optional keys must be stored just like the sample with the
        // defaults put in.
        EXPECT_EQ(Rewritten(bare), Stored(record->GetType(), defaults).Text());
    }
}

TEST(LayerFormat, ValuesOutOfRangeAreMappedOrLeftOut)
{
    // Both edits apply to the same sample: the first is read, the second describes what must be
    // written afterwards. Padding and operation codes keep their low byte, so 261 becomes 5 and
    // 259 becomes 3, and the precision 66336 keeps its low 16 bits, 800. The axis -1 returns as
    // the unsigned 32-bit value 4294967295. Vertical values that count as unset are left out, and
    // without tiled_h the other tile and padding keys of RoiAlign go too. The pad_x of 2147483648
    // must survive although it exceeds a signed 32-bit integer.
    const struct {
        const char* type;
        const char* given;
        const char* written;
    } kCases[] = {
        {"Convolutional", "padding_strategy:i32=261 padding_mode:i32=258", "padding_strategy:u8=5 padding_mode:i32=2"},
        {"Convolutional", "padding_strategy:i32=6", "padding_strategy:u8=1"},
        {"Convolutional", "kernel_size_y:u32=0 stride_y:u32=0 padding_y:i32=-1", "-kernel_size_y -stride_y -padding_y"},
        {"FullyConnected", "-weights_1 weights_2:blob=3", "-weights_1"},
        {"ElementwiseBinaryOp", "op:i32=259", "op:u8=3"},
        {"Concat", "axis:i32=-1", "axis:u64=4294967295"},
        {"Pooling", "pad_x:u32=2147483648", "pad_x:u32=2147483648"},
        {"Scaling", "resize_mode:i32=-1 scale_h:f32=-1", "resize_mode:i32=0 -scale_h"},
        {"CropAndResize", "interpolation_method:i32=2", "interpolation_method:i32=0"},
        {"ImageProjectiveTransform", "interpolation_mode:i32=256", "interpolation_mode:i32=1"},
        {"Cast", "precision:i32=66336", "precision:u32=800"},
        {"Cast", "precision:i32=264", "precision:u32=3872"},
        {"RoiAlign", "-tiled_h", "-tiled_h -tiled_w -pad_h -pad_w -pad_value"},
    };
    for (const auto& [type, given, written] : kCases)
        EXPECT_EQ(Rewritten(Stored(type, given)), Stored(type, written).Text());
}

TEST(LayerFormat, BadCodesAndShapesAreRefused)
{
    // The message is matched in part, so a row gives only the words that matter. Type names are
    // case-sensitive, hence "input" is unknown. Codes are cut to a byte before the check in some
    // layers: 262 is reported as 6 and 263 as 7. The pooling row without size_x shows that a bad
    // type is reported ahead of an absent key. SoftMax and Scale need a dimension only when their
    // axis has to be derived, and LSTM needs a second extent in its gate weights for the same
    // reason.
    const struct {
        const char* type;
        const char* edits;
        int code;
        const char* text;
        // Rows without shapes of their own get this one of rank 4, so that only their edits can
        // cause the failure.
        ShapeList outputs = {{1, 8, 8, 16}};
    } kCases[] = {
        {"input", "", 301, "Error creating layer type \"input\". Is your layer registered?"},
        {"WeightBias", "", 301, "\"WeightBias\""},
        {"Convolutional", "padding_mode:i32=3", 304, "Unknown padding type3"},
        {"Pad", "padding_type:i32=3", 304, "Unknown padding type3"},
        {"Pad", "paddings:u64[]=1,2,3", 304, "Pad layer L has an invalid padding array"},
        {"Neuron", "type:i32=6", 304, "Neuron type code : 6"},
        {"GRU", "gate_activation:i32=262", 304, "Neuron type code : 6"},
        {"ElementwiseOp", "op:u8=6", 304, "Elementwise Op layer Lhas unknown op type6"},
        {"ElementwiseBinaryOp", "op:u8=7", 304, "op type7"},
        {"ElementwiseUnaryOp", "op:u8=9", 304, "op type9"},
        {"Input", "input_color_space:i32=263", 304, "Unsupported input ColorSpace: 7"},
        {"Input", "output_color_space:u8=3", 304, "Unsupported output ColorSpace: 3"},
        {"Input", "output_color_space:u8=7", 304, "Unsupported output ColorSpace: 7"},
        {"Input", "input_type:u8=3", 304, "Unsupported InputParams::InputType: 3"},
        {"ChannelShuffle", "type:u8=1", 314, "Constructing ChannelShuffle with unknown shuffle type : 1"},
        {"Embedding", "strategy:u8=2", 304, "Embedding layer Lhas unknown strategy type2"},
        {"Pooling", "type:i32=4 -size_x", 304, "Invalid pooling type : 4"},
        {"Pooling", "type:i32=-1", 304, "Invalid pooling type : -1"},
        {"Reduction", "op:u8=5", 304, "Reduction Op layer L has unknown op type: 5"},
        {"ArgMax", "op:u8=2", 304, "ArgMax layer L has unknown op type: 2"},
        {"SsdDetectionOutput", "code_type:i32=3", 304, "SsdDetectionOutput layer L has invalid code type: 3"},
        {"SsdDetectionOutput", "code_type:i32=-1", 304, "code type: 4294967295"},
        {"RoiAlign", "", 302, "Layer L: when imploding batches, expect two output names"},
        {"Convolutional", "", 304, "rank 3", {{8, 16}}},
        {"Deconvolution", "", 304, "rank 3", {}},
        {"Input", "", 304, "needs an output", {}},
        {"Input", "input_color_space:u8=3", 304, "rank 1", {Dims{}}},
        {"LSTM", "", 304, "rank 2", {Dims{4}}},
        {"LSTM", "x_gates_weights:blob=64", 304, "x_gates_weights", ShapeList(4, {2, 16})},
        {"SoftMax", "-axis", 304, "rank 1", {Dims{}}},
        {"Scale", "-axis", 304, "rank 1", {}},
    };
    for (const auto& c : kCases)
        EXPECT_RAISES(Stored(c.type, c.edits, c.outputs).Read(), c.code, c.text) << c.type << ' ' << c.edits;
}

TEST(LayerFormat, MembersWithoutAKeyAreDerived)
{
    // The format has no key for the depth, so it comes from the last dimension of the output
    // shape.
    EXPECT_EQ(ReadAs<Deconvolution>().parms.output_depth, 16U);
    EXPECT_EQ(ReadAs<SoftMax>("-axis").Axis(), 3U);
    EXPECT_EQ(ReadAs<GRU>().gate_activation.b, 0.0F);
    EXPECT_EQ(ReadAs<GRU>().rec_activation.b, 1.0F);

    EXPECT_EQ(ReadAs<Input>().input_dims, (Dims{1, 8, 8, 16}));
    // The last dimension of the input follows the colour space: from the same stored shape, code 2
    // makes it 4 and code 3 makes it 1.
    EXPECT_EQ(ReadAs<Input>("input_color_space:u8=2").input_dims, (Dims{1, 8, 8, 4}));
    EXPECT_EQ(ReadAs<Input>("input_color_space:u8=3").input_dims, (Dims{1, 8, 8, 1}));

    const PoolingParms window = ReadAs<Upsample>("-padding_y").parms;
    EXPECT_EQ(std::tie(window.size_y, window.stride_y, window.pad_y), std::make_tuple(3, 2, -1));

    // Removing tiled_h is needed to read this sample at all: with it the layer implodes batches
    // and is refused for want of a second output name.
    const RoiAlignParms bins = ReadAs<RoiAlign>("-tiled_h -spatial_scale_y -sampling_ratio_y").parms;
    EXPECT_EQ(std::tie(bins.spatial_scale_y, bins.sampling_ratio_y), std::make_tuple(0.5F, 8));

    // Only the first stored shape counts. The {9, 9} and {9} entries are replaced by shapes
    // derived from it and the weights, with 2 from its first dimension and 5 from its second.
    EXPECT_EQ(ReadAs<LSTM>("", {{2, 5, 16}, {9, 9}, {9, 9}, {9}}).GetOutputDims(),
              (ShapeList{{2, 5, 16}, {2, 12}, {2, 16}, {2, 5, 8}}));
}

TEST(LayerFormat, OutputShapesArePaddedButNeverCut)
{
    StoredLayer stored = Stored("Reshape", "", {{2, 3}, {4}});
    // One name now faces two shapes, and both shapes must survive.
    stored.outputs = {"a"};
    EXPECT_EQ(stored.Read()->GetOutputDims(), (ShapeList{{2, 3}, {4}}));
    stored.outputs = {"a", "b", "c"};
    // The third output has no stored shape and gets an empty one, which keeps the shapes aligned
    // with the names.
    EXPECT_EQ(stored.Read()->GetOutputDims(), (ShapeList{{2, 3}, {4}, {}}));

    Reshape sink("L", {}, 0, "in", {});
    // With no shapes there is nothing to store as a group, and the reader has to accept that.
    EXPECT_TRUE(StoredLayer::Of(sink).groups.empty());
    EXPECT_TRUE(StoredLayer::Of(sink).Read()->GetOutputDims().empty());
}

TEST(LayerFormat, QuantisationAndAffinityAreOptional)
{
    Reshape record("L", {2, 3}, 0, "in", {"a", "b"});
    auto read = StoredLayer::Of(record).Read();
    EXPECT_FALSE(read->is_fixed_point);
    // Without stored values the reader still creates one entry for each of the two outputs, so the
    // flag, not the size of the list, tells whether they mean anything.
    EXPECT_EQ(read->fixed_point_parms.size(), 2U);
    EXPECT_EQ(read->layer_affinity, Descriptor::kNoAffinity);
    // The filler entries must not be stored as real ones, which would turn the flag on in the
    // second reading.
    EXPECT_FALSE(StoredLayer::Of(*read).Read()->is_fixed_point);

    // A single entry for two outputs is stored as given and not filled up to two.
    record.fixed_point_parms = {{5, Precision::Qmn8}};
    // Affinity 0 is a real value, distinct from kNoAffinity, so its key has to be written.
    record.layer_affinity = 0;
    EXPECT_EQ(StoredLayer::Of(record).Text(), "layer_affinity:u32=0");
    read = StoredLayer::Of(record).Read();
    EXPECT_TRUE(read->is_fixed_point);
    ASSERT_EQ(read->fixed_point_parms.size(), 1U);
    EXPECT_EQ(read->fixed_point_parms[0].Qmn(), 5);
    EXPECT_EQ(read->layer_affinity, 0U);
}

TEST(LayerRegistry, ASecondCreatorIsRefusedOrReplacesTheFirst)
{
    // Makes creators that differ only in the name of their layer, which tells later which of them
    // ran. The lambda keeps just the pointer, so the name must outlive the registry, as a string
    // literal does.
    const auto naming = [](const char* name) {
        return [name](int id) { return std::make_unique<Input>(name, Dims{1}, id); };
    };
    LayerRegistry<int> registry;
    registry.Register("T", naming("first"), true);
    // With true as the last argument a second registration raises an error, and the first creator
    // stays in place.
    EXPECT_RAISES(registry.Register("T", naming("second"), true), 218, "Layer T already registered");
    EXPECT_EQ(registry.Create("T", 0)->GetName(), "first");

    // The capture has to exist before the next line, because constructing a LayerCreator already
    // registers it and logs the replacement.
    LogCapture log;
    const LayerCreator<int> creator("T", &registry, naming("third"));
    EXPECT_THAT(log.Take(), testing::HasSubstr("Overriding default layer registration for: T"));
    EXPECT_EQ(registry.Create("T", 0)->GetName(), "third");
}

// The plug-in is linked from static libraries, whose start-up registrations a linker drops unless told to keep them.
TEST(LayerRegistry, ThePlugInKeepsACreatorForEveryType)
{
    // The demangled symbol of each default creator contains this text followed by the layer type
    // and '>', so the type can be cut out between them.
    const std::string marker = "DefaultCreatorFunc<DlSystem::LayerDescriptor::";
    std::set<std::string> types;
    // NM_PATH and PLUGIN_PATH are string literals joined to the command when compiling. The single
    // quotes keep a path with spaces together.
    FILE* symbols = popen("'" NM_PATH "' -C '" PLUGIN_PATH "'", "r");
    ASSERT_NE(symbols, nullptr);
    for (char line[1024]; std::fgets(line, sizeof(line), symbols) != nullptr;) {
        const std::string symbol = line;
        if (const size_t at = symbol.find(marker); at != std::string::npos) {
            const size_t start = at + marker.size();
            // Several symbols may mention the same creator; the set keeps each type once.
            types.insert(symbol.substr(start, symbol.find('>', start) - start));
        }
    }
    // Checks that the tool itself succeeded, so that a failed run is not mistaken for dropped
    // creators.
    EXPECT_EQ(pclose(symbols), 0);
    EXPECT_EQ(types, (std::set<std::string>{TAVRIN_LAYER_TYPES(TYPE_NAME)}));
}

} // namespace
} // namespace test
