// Writing, reading and resizing whole network records.
#include "core/NameMaps.h"
#include "core/network/Layers.h"
#include "serialization/LayerRegistry.h"
#include "serialization/MemoryStore.h"
#include "serialization/Samples.h"
#include "support/LogCapture.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

namespace test {
namespace {

using namespace DlSystem;
using namespace DlSystem::LayerDescriptor;
using testing::HasSubstr;

// a -> relu -> best, and b -> flat, which refuses to be resized.
class NetworkRecord : public testing::Test {
protected:
    NetworkRecord()
    {
        network.Append(Input("a", {1, 6}, 0));
        network.Append(Input("b", {2, 3}, 1));
        network.Append(Neuron("relu", {1, 6}, 2, "a", "relu"));
        // Axis 1 of {1, 6} is the one ArgMax drops, which leaves the {1} declared as its output.
        network.Append(ArgMax("best", Dims{1}, 3, "relu", "best")).parms.axis = 1;
        network.Append(Reshape("flat", Dims{6}, 4, "b", "flat"));
    }

    void Resize(const char* name, const Dims& dims)
    {
        vtu::DlSystem::TensorShapeMap shapes;
        shapes.add(name, dims);
        network.Resize(&shapes);
    }

    NetworkDescriptor network;
    // Starts empty, as the target into which a stored copy of the network is read.
    NetworkDescriptor read;
};

TEST_F(NetworkRecord, BuffersAreStoredAndTakeTheirTypesFromTheirProducers)
{
    network.GetBufferInfo("a")->precision = Precision::Qmn8;
    network.GetBufferInfo("a")->axis_order = {AxisAnnotation{3}, AxisAnnotation{0}};
    network.GetBufferInfo("b")->precision = Precision::Float16;
    network.GetBufferInfo("flat")->precision = Precision::Int32;
    StoredNetwork stored = StoredNetwork::Of(network);

    // An assertion, since the lines below take the front of the list and would be invalid on an
    // empty one.
    ASSERT_EQ(stored.groups.size(), 1U);
    EXPECT_EQ(stored.groups.front().key, "BufferInfos");
    // Walks the stored buffers in the order their layers were appended: a, b, relu, best, flat.
    // The increments inside later expressions move it on, so the order of these lines matters.
    auto buffer = stored.groups.front().groups.begin();
    EXPECT_EQ(buffer->Text(), "name:text=a data_size:u32=8 dims:u64[]=1,6 axis_order:i32[]=3,0");
    EXPECT_EQ((++buffer)->key, "1");
    EXPECT_EQ(buffer->Text(), "name:text=b data_size:u32=32 precision:u32=3856 dims:u64[]=2,3");
    EXPECT_EQ((++buffer)->Text(), "name:text=relu data_size:u32=32 dims:u64[]=1,6");
    // Sets up two cases for the read: relu loses its data size and comes back as Float32, and
    // best, with a size of 16, comes back as Qmn8.
    buffer->Edit("-data_size");
    (++buffer)->Edit("data_size:u32=16");

    stored.ReadInto(read);
    EXPECT_EQ(read.GetLayers().size(), 5U);
    std::vector<Precision> precisions;
    for (const BufferInfo& info : read.GetBufferInfos()) {
        precisions.push_back(info.precision);
        EXPECT_EQ(info.dims, network.GetBufferInfo(info.name.c_str())->dims);
        EXPECT_EQ(info.axis_order, network.GetBufferInfo(info.name.c_str())->axis_order);
        // None of the buffer texts above holds a type. That of best is Opaque after the read
        // because of the layer that produces it.
        EXPECT_EQ(info.type, info.name == "best" ? BufferType::Opaque : BufferType::Default);
    }
    EXPECT_THAT(precisions, testing::ElementsAre(Precision::Qmn8, Precision::Float16, Precision::Float32,
                                                 Precision::Qmn8, Precision::Int32));
    // The entries are rebuilt from the two Input layers, so a network that is read can be fed
    // without further setup.
    EXPECT_EQ(read.input_entries, (decltype(read.input_entries){{"a", {1, 6}}, {"b", {2, 3}}}));
}

TEST_F(NetworkRecord, LayersAreReadWithoutBuffers)
{
    StoredNetwork stored = StoredNetwork::Of(network);
    stored.groups.clear();
    stored.ReadInto(read);
    EXPECT_EQ(read.GetLayers().size(), 5U);
    // Writing the result again gives no group, which shows that the read made up no buffers.
    EXPECT_TRUE(StoredNetwork::Of(read).groups.empty());
}

TEST_F(NetworkRecord, AnInputIsKnownByItsClassAndNotByItsTypeName)
{
    StoredNetwork stored = StoredNetwork::Of(network);
    stored.layers.back().type = "InputFilter";
    // The last layer remains a Reshape under a name that begins with "Input". It has to be
    // registered before the read, which creates layers by name.
    LayerRegistryV3()->Register("InputFilter", LayerCreatorV3::DefaultCreatorFunc<Reshape>, false);
    stored.ReadInto(read);
    // Still just a and b; going by the type name would have counted a third.
    EXPECT_EQ(read.input_entries.size(), 2U);
}

TEST_F(NetworkRecord, ResizeReachesOnlyWhatDependsOnTheChange)
{
    LogCapture log;
    Resize("a", {4, 6});
    // The change runs down one branch: {4, 6} at a and relu, then {4} at best once axis 1 is
    // dropped. The branch from b stays untouched, so flat has no occasion to refuse.
    EXPECT_EQ(network.GetLayer("a")->GetOutputDim(0), (Dims{4, 6}));
    EXPECT_EQ(network.GetLayer("best")->GetOutputDim(0), Dims{4});
    EXPECT_EQ(network.GetBufferInfo("best")->dims, Dims{4});
    EXPECT_THAT(log.Take(),
                testing::AllOf(HasSubstr("Old dims 1 6 0"), HasSubstr("New dims 4 6 0"), HasSubstr("Resize layer best"),
                               HasSubstr("No resize is required for layer flat")));
    // The shape b already has. Nothing changes, so flat isn't resized and no exception may come;
    // the next call differs in one dimension and does reach it.
    Resize("b", {2, 3});
    EXPECT_RAISES(Resize("b", {4, 3}), 107, "Reshape layer name flat");
}

TEST_F(NetworkRecord, ResizeCarriesAChangeOfRank)
{
    // The new shape of "grown" begins with its old one.
    network.Append(Neuron("grown", Dims{4}, 5, "a", "grown"));
    // Goes from {4} to {4, 6}. Comparing only the dimensions that both ranks share would find 4
    // equal to 4 and leave this layer behind.
    network.Append(Neuron("next", Dims{4}, 6, "grown", "next"));
    // Covers the opposite direction, where the rank falls from three to one.
    network.Append(Neuron("shrunk", {1, 2, 3}, 7, "best", "shrunk"));
    Resize("a", {4, 6});
    EXPECT_EQ(network.GetBufferInfo("next")->dims, (Dims{4, 6}));
    EXPECT_EQ(network.GetBufferInfo("shrunk")->dims, Dims{4});
}

TEST_F(NetworkRecord, ResizeRefusesWhatDoesNotFit)
{
    EXPECT_RAISES(Resize("a", {6}), 106, "Network buffer's dimensions rank 2 != 1 of input dimensions");
    EXPECT_RAISES(Resize("c", {6}), 205, "Buffer name c wasn't found in the network.");

    // Two output names with a single shape. The reference is kept so that the cases below can
    // replace this layer in place without appending another.
    L2Norm& last = network.Append(L2Norm("last", {1, 6}, 5, "a", {"one", "two"}));
    EXPECT_RAISES(Resize("a", {2, 6}), 404, "No. of output buffers 2 != 1 no. of output dimensions.");
    last.SetOutputDims({{1}, {2}, {3}});
    EXPECT_RAISES(Resize("a", {2, 6}), 404, "2 != 3");

    last = L2Norm("last", {1, 6}, 5, "later", "one");
    EXPECT_RAISES(Resize("a", {2, 6}), 205, "Buffer name later wasn't found in the network.");
    // Now the buffer exists, but its producer comes after the layer that consumes it. The message
    // changes accordingly, as a resize takes layers in their order and needs each input's new
    // shape beforehand.
    network.Append(Input("later", {1, 6}, 6));
    EXPECT_RAISES(Resize("a", {2, 6}), 205, "Buffer name later wasn't found in  prior buffer map.");

    // Assigning to the layer bypasses Append, so no buffer is recorded under the new output name.
    last = L2Norm("last", {1, 6}, 5, "a", "unrecorded");
    EXPECT_RAISES(Resize("a", {2, 6}), 205, "Buffer name unrecorded");
}

TEST_F(NetworkRecord, AContainerWithoutParametersServesOnlyLayersWithoutBlobs)
{
    StoredNetwork stored = StoredNetwork::Of(network);
    for (StoredLayer& layer : stored.layers)
        layer.withoutParams = true;
    stored.ReadInto(read);
    EXPECT_EQ(read.GetLayers().size(), 5U);

    // The first blob of each is required, optional and numbered.
    for (const char* type : {"Const", "Scale", "Convolutional"}) {
        stored.layers.assign({Stored(type)});
        // Has to equal the name under which the layer asks for its blobs. Otherwise the container
        // would throw MissingKey and never answer with null.
        stored.layers.back().blobSection = "L";
        stored.layers.back().withoutParams = true;
        // A new record for each type, so that nothing from a refused read carries into the next.
        NetworkDescriptor again;
        EXPECT_RAISES(stored.ReadInto(again), 304, "Layer L has no parameters for its blobs") << type;
    }
}

} // namespace
} // namespace test
