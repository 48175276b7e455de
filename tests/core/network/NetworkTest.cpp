/*
 * Builds small networks of layer records and checks their shapes, lookups, partitions, ownership
 * and visits. A record names the buffers it reads and writes and gives a shape for each output;
 * the network keeps the records in order, with an entry for each buffer. Layer names and buffer
 * names are separate, and ids need not match positions. The fixture builds its chain afresh for
 * each test, so a test may change it.
 */
#include "core/network/Layers.h"
#include "core/network/NetworkDescriptor.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

namespace DlSystem::LayerDescriptor {
namespace {

using testing::ElementsAre;
using Strings = std::vector<std::string>;

SpanPtr Weights(const Dims& dims)
{
    return std::make_shared<FloatSpan>(dims);
}

TEST(Records, HaveOneShapeForEachOutput)
{
    // A single shape is repeated for each output, while a list gives each output its own. With no
    // outputs even a given shape yields none.
    EXPECT_THAT(Slice("s", {1, 4}, 0, "in", {"a", "b"}).GetOutputDims(), ElementsAre(Dims{1, 4}, Dims{1, 4}));
    EXPECT_THAT(Slice("s", {{1, 4}, {1, 2}}, 0, "in", {"a", "b"}).GetOutputDims(), ElementsAre(Dims{1, 4}, Dims{1, 2}));
    EXPECT_THAT(Slice("s", {1, 4}, 0, "in", {}).GetOutputDims(), ElementsAre());

    const Const constant(0, "c", {3}, Weights({3}));
    EXPECT_THAT(constant.GetInputs(), ElementsAre());
    EXPECT_THAT(constant.GetOutputs(), ElementsAre("c"));

    // Without an axis the last one is used: 3 for four dimensions, 1 for two.
    EXPECT_EQ(SoftMax("s", {1, 7, 7, 32}, 0, "in", "out").Axis(), 3u);
    EXPECT_EQ(Scale("s", {1, 1001}, 0, "in", "out").axis, 1u);
}

TEST(Records, OfAnLstmDeriveTheShapesOfItsStates)
{
    // Only the first output takes the given shape; the others are derived when they are named. A
    // sequence of rank 2 counts as one step, so {2, 64} gives {2, 1, 256}, with 256 from the
    // second extent of the weights. A projection of {64, 32} makes the second output 64 wide, its
    // first extent, while the third keeps the sequence's 32.
    const auto shapes = [](const Dims& sequence, const Strings& outputs, const SpanPtr& projection) {
        return LSTM("l", sequence, 0, "x", outputs, Weights({40, 256}), {}, {}, {}, "x", "", "", "", "", {}, 0,
                    projection, {}, 0, {}, 0, false, false)
            .GetOutputDims();
    };
    EXPECT_THAT(shapes({5}, {"y"}, {}), ElementsAre(Dims{5}));
    EXPECT_THAT(shapes({2, 64}, {"y", "c", "h", "s"}, {}),
                ElementsAre(Dims{2, 64}, Dims{2, 64}, Dims{2, 64}, Dims{2, 1, 256}));
    EXPECT_THAT(shapes({3, 16, 32}, {"y", "c", "h", "s"}, Weights({64, 32})),
                ElementsAre(Dims{3, 16, 32}, Dims{3, 64}, Dims{3, 32}, Dims{3, 16, 256}));
}

TEST(Records, MarkTheOutputsThatHoldIndices)
{
    const RoiAlign imploded("r", {1, 2, 2, 3}, 0, {"map", "rois"}, "out", "batch", {}, true, {});
    EXPECT_EQ(imploded.GetOutputDim(1), Dims{4});
    EXPECT_EQ(imploded.GetBufferType("batch"), BufferType::Opaque);
    EXPECT_EQ(imploded.GetBufferType("out"), BufferType::Default);
    // Without the flag "batch" is not an output that holds indices, so its name gets the default
    // type.
    EXPECT_EQ(RoiAlign("r", {1}, 0, "map", "out", "batch", {}, false, {}).GetBufferType("batch"), BufferType::Default);
    EXPECT_EQ(ArgMax("a", {1}, 0, "in", "out").GetBufferType("out"), BufferType::Opaque);
    EXPECT_EQ(Topk("t", {1}, 0, "in", "out").GetBufferType("out"), BufferType::Default);
}

// Catches a record class that names the wrong class, or none, as its own in its base.
TEST(Visitor, ReachesEveryTypeByItsOwnOperation)
{
    // The macro writes one override for each layer type. Each notes the type of its parameter
    // beside the name the record reports.
    struct Recorder : ILayerAggregate {
#define RECORD(Type, Add, text)                                                                                        \
    void Add(Type& layer) override                                                                                     \
    {                                                                                                                  \
        visited.push_back(std::string(#Type "=") + layer.GetType());                                                   \
    }
        TAVRIN_LAYER_TYPES(RECORD)
        Strings visited;
    } recorder;

    Strings expected;
// This needs the short constructor from every layer type. If Pad called the operation of Tile, the
// visit would read "Tile=Pad" where "Pad=Pad" is expected.
#define VISIT(Type, Add, text)                                                                                         \
    Type("layer", {1}, 0, "in", "out").AddToNetwork(&recorder);                                                        \
    expected.emplace_back(#Type "=" #Type);
    TAVRIN_LAYER_TYPES(VISIT)

    EXPECT_EQ(recorder.visited, expected);
    // Both lists come from the same macro, so a type lost from it would vanish from both and still
    // compare equal. The fixed count notices that.
    EXPECT_EQ(expected.size(), 58u);
}

// A chain of four layers in which the ids 2, 0, 1 and 11 differ from the positions 0 to 3, so
// confusing the two shows. Slice lists "b" before "a", which tells stored order from sorted order,
// and the last layer reads "a" twice, which tests for duplicates.
class Network : public testing::Test {
protected:
    Network()
    {
        network.Append(Input("in", {1, 4, 4, 3}, 2));
        network.Append(Convolutional("conv", {1, 4, 4, 8}, 0, "in", "c", {}, Weights({1, 1, 3, 8}), nullptr));
        network.Append(Slice("slice", {{1, 4, 4, 2}, {1, 4, 4, 6}}, 1, "c", {"b", "a"}));
        network.Append(CrossCorrelation("cross", {1, 1, 1, 1}, 11, "a", "a", "out"));
    }

    static Strings NamesOf(const NetworkDescriptor::LayerList& layers)
    {
        Strings names;
        for (const Descriptor* layer : layers)
            names.push_back(layer->GetName());
        return names;
    }

    NetworkDescriptor network;
};

TEST_F(Network, FindsLayersAndBuffers)
{
    // This layer writes to the existing buffer "a" with another shape, though of the same 96
    // values. The buffer keeps the shape of its first writer.
    network.Append(Reshape("again", {96}, 4, "out", "a"));
    EXPECT_EQ(network.GetBufferInfo("a")->dims, (Dims{1, 4, 4, 6}));
    EXPECT_EQ(network.GetBufferInfo("a")->DataSize(), Precision::Float32);
    EXPECT_EQ(network.GetBufferInfo("conv"), nullptr);
    EXPECT_STREQ(network.GetLayer("conv")->GetType(), "Convolutional");
    EXPECT_EQ(network.GetLayer("c"), nullptr);

    EXPECT_THAT(NamesOf(network.GetInputLayers()), ElementsAre("in"));
    // The names come sorted and once each. "b" is absent because no layer reads it.
    EXPECT_THAT(network.GetLayersInputBuffersNames(network.GetLayers()), ElementsAre("a", "c", "in", "out"));
    EXPECT_THAT(network.GetLayersOutputBuffersNames({network.GetLayer("slice")}), ElementsAre("a", "b"));
    // An unknown name is passed over and a repeated one counts once.
    EXPECT_THAT(network.OutputLayersIntersect({"slice", "z", "conv", "conv"}), ElementsAre("conv", "slice"));
}

TEST_F(Network, MapsIdsBelowItsSizeToPositions)
{
    EXPECT_EQ(network.IDtoIndex(0), 1u);
    // Id 11 exists, but the lookup covers only ids below the number of layers, here 4, so it is
    // reported like the absent ids.
    for (const int id : {-1, 3, 11})
        EXPECT_EQ(network.IDtoIndex(id), NetworkDescriptor::kNoIndex);
    EXPECT_EQ(network.IndextoID(3), 11);
    // One past the end gives -1, whereas a negative position throws.
    EXPECT_EQ(network.IndextoID(4), -1);
    EXPECT_THROW(network.IndextoID(-1), std::out_of_range);
}

TEST_F(Network, PartitionsIntoAViewWithTheBuffersItUses)
{
    // Set before partitioning, to show that the view takes over the buffer's present type and does
    // not rebuild it from the layers.
    network.GetBufferInfo("c")->type = BufferType::Opaque;
    NetworkDescriptor view;
    view.Append(Input("stale", {1}, 0));
    // The view loses its old content first, and a range reaching past the end stops at the last
    // layer. Buffer "c" comes along because Slice reads it, although its writer stays outside.
    network.Partition(2, 100, view);

    EXPECT_THAT(NamesOf(view.GetLayers()), ElementsAre("slice", "cross"));
    Strings buffers;
    for (const BufferInfo& info : view.GetBufferInfos())
        buffers.push_back(info.Name());
    EXPECT_THAT(buffers, ElementsAre("c", "b", "a", "out"));
    EXPECT_EQ(view.GetBufferInfo("c")->type, BufferType::Opaque);
}

TEST_F(Network, DeletesOnlyTheRecordsItOwns)
{
    const SpanPtr value = Weights({1});
    // The network takes over this raw pointer, so the test must not delete it. The use count of
    // the shared value tells whether the record is alive: 2 with it, 1 without.
    auto* layer = new Const(4, "c", {1}, value);
    AppendLayer(network, layer);
    {
        // Neither the borrower nor the partitioned view may delete the record when the block ends.
        // If one did, the count would already be 1 and Clear() would delete the record a second
        // time.
        NetworkDescriptor borrower(false);
        AppendLayer(borrower, layer);
        NetworkDescriptor view;
        network.Partition(0, 5, view);
    }
    EXPECT_EQ(value.use_count(), 2);
    network.Clear();
    EXPECT_EQ(value.use_count(), 1);
}

TEST_F(Network, AVisitorRefusesTheTypesItDoesNotHandle)
{
    // Only one operation is overridden; the inherited ones raise an error with the name and type
    // of the layer. Reading extent 3 shows that the visitor gets the full record, with its weights
    // of {1, 1, 3, 8}.
    struct ConvolutionsOnly : ILayerAggregate {
        void AddConvolutionalLayer(Convolutional& layer) override { filters = layer.weights.at(0)->extent(3); }
        size_t filters = 0;
    } visitor;

    network.GetLayer("conv")->AddToNetwork(&visitor);
    EXPECT_EQ(visitor.filters, 8u);
    EXPECT_RAISES(network.GetLayer("cross")->AddToNetwork(&visitor), 1000,
                  "UnsupportedLayer Layer name: cross Layer type: Cross Correlation");
    EXPECT_RAISES(Deconvolution("d", {1}, 0, "in", "out", {}, nullptr, nullptr).AddToNetwork(&visitor), 1000,
                  "Layer type: Deconvolution");
}

} // namespace
} // namespace DlSystem::LayerDescriptor
