/*
 * Checks the layers that move elements without computing on them: concatenation, crop, reshape and
 * gather. Most tests feed a tensor to a small network and require the output to equal a reference
 * exactly. Where the result could be had in more than one way, the kernels are counted or named
 * too, which shows whether data was copied and by which variant. One test runs gather kernels
 * without a network, and the last one collects shapes that must be refused when the network is
 * built.
 */
#include "DnnRuntime/kernels/layout/GatherKernel.h"
#include "support/KernelFixture.h"
#include "support/LayerFixture.h"
#include "support/reference/Blocks.h"

namespace test {
namespace {

using DlSystem::ErrorCode;

TEST(ConcatenationLayer, JoinsAlongAnyAxis)
{
    const struct {
        Dims dims; // of each input, but for its extent along the axis
        size_t axis;
        Dims extents;
        Stored stored;
        // False where the axis belongs to the batch, since the output can then list the inputs'
        // tensors as they are. In these cases that is an axis before the last three, or the first
        // of rank 2; axis 0 of rank 3 is copied.
        bool copies;
    } cases[] = {
        {{2, 3, 4, 0}, 3, {3, 5}, Stored::DirtyImage, true},
        {{1, 2, 3, 0}, 3, {4, 1, 1, 2, 6}, Stored::DirtyImage, true},
        {{2, 3, 0, 5}, 2, {1, 4, 2}, Stored::Buffer, true},
        {{0, 2, 5}, 0, {2, 3}, Stored::Btf, true},
        {{3, 0}, 1, {6, 7}, Stored::Feature, true},
        {{0}, 0, {1, 9}, Stored::Feature, true},
        {{1, 6000, 0}, 2, {7, 13}, Stored::Image, true}, // one input and the output are folded
        {{0, 2, 3, 5}, 0, {2, 1, 3}, Stored::Image, false},
        {{0, 2, 3, 5}, 0, {1, 2}, Stored::Buffer, false},
        {{2, 0, 2, 3, 5}, 1, {2, 1}, Stored::Image, false},
        {{0, 6}, 0, {2, 3}, Stored::Feature, false},
    };
    for (const auto& c : cases) {
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            std::vector<Tensor> inputs;
            std::vector<std::string> names;
            for (const size_t extent : c.extents) {
                Dims dims = c.dims;
                // Dims {2, 3, 4, 0} with extents 3 and 5 give inputs of {2, 3, 4, 3} and {2, 3, 4,
                // 5}, joined to {2, 3, 4, 8}.
                dims[c.axis] = extent;
                names.push_back("x" + std::to_string(inputs.size()));
                // The name is already in the list, so seeds start at 1 and differ between inputs.
                inputs.push_back(Random(dims, static_cast<unsigned>(names.size())));
                net.Input(names.back(), inputs.back(), c.stored);
            }
            const Tensor expected = reference::Concatenate(inputs, c.axis);
            net.Add<Concat>("y", expected.dims, names).axis = c.axis;
            EXPECT_TRUE(net.GivesExactly("y", expected));
            EXPECT_EQ(net.CountKernels("concatenation") != 0, c.copies);
        }
    }
}

TEST(ConcatenationLayer, ListsBatchesOfDifferentTypesAndArrangements)
{
    const Tensor a = Random({1, 2, 3, 5}, 1);
    const Tensor b = Random({2, 2, 3, 5}, 2);
    Network net;
    net.SetPrecision("b", Precision::Float16);
    net.Input("a", a, Stored::Buffer);
    net.Input("b", b);
    // The batch is 1 + 2 + 2, with "b" listed twice, so tensors may repeat within an output.
    net.Add<Concat>("y", Dims{5, 2, 3, 5}, {"a", "b", "b"});
    EXPECT_TRUE(net.GivesExactly("y", reference::Concatenate({a, b, b}, 0)));
}

TEST(CropLayer, CopiesTheBlock)
{
    // Channels are stored in groups of four. A channel offset of 4 or 8 starts on a group and gets
    // "crop"; 1, 5, 6 and 7 shift elements between groups and get "crop_unaligned". The first case
    // keeps all three of its channels.
    const struct {
        Dims input, output, offsets;
        const char* kernel;
    } cases[] = {
        {{3, 6, 7, 3}, {2, 3, 4, 3}, {1, 2, 3, 0}, "crop_rgba"},
        {{5, 6, 16}, {3, 2, 7}, {1, 4, 8}, "crop"},
        {{4, 5, 3}, {4, 4, 2}, {0, 1, 1}, "crop_unaligned"},
        {{1, 3, 4, 16}, {1, 2, 3, 10}, {0, 1, 1, 6}, "crop_unaligned"},
        {{11}, {4}, {7}, "crop_unaligned"},
        {{2, 6000, 20}, {1, 5000, 16}, {1, 900, 4}, "crop"}, // folded in different ways
        {{2, 6000, 20}, {1, 10, 15}, {1, 5990, 5}, "crop_unaligned"},
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.input);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x, Stored::DirtyImage);
            net.Add<Crop>("y", c.output, "x").offsets = c.offsets;
            EXPECT_TRUE(net.GivesExactly("y", reference::Crop(x, c.output, c.offsets)));
            // One kernel per output tensor: {2, 3, 4, 3} has a batch of 2 and needs two.
            EXPECT_EQ(net.CountKernels(c.kernel), DlSystem::BatchSize(c.output, 3));
        }
    }
}

TEST(ReshapeLayer, KeepsTheOrderOfElements)
{
    const Tensor x = Distinct({2, 3, 5, 7});
    for (const Stored stored : {Stored::DirtyImage, Stored::Buffer, Stored::Feature}) {
        Network net(Mode::Half);
        net.Input("x", x, stored);
        net.Add<Reshape>("flat", Dims{210}, "x");
        net.Add<Reshape>("shaped", Dims{3, 7, 2, 5}, "flat");
        // Crops nothing away; it is there so that a kernel reads the reshaped tensor.
        net.Add<Crop>("y", Dims{3, 7, 2, 5}, "shaped").offsets = {0, 0, 0, 0};
        const std::vector<Tensor> outputs = net.Run({"flat", "shaped", "y"});
        for (const Tensor& output : outputs)
            EXPECT_TRUE(Matches(output, Tensor(output.dims, x.values)));
    }
}

// Every axis below has between 3 and 5 entries.
const Tensor kIndices({8}, {2, 0, -1, 2, 5, 1, 2147483520, -2147483648.0});

TEST(GatherLayer, PicksSlicesAndGivesZerosForIndicesOutOfRange)
{
    const Tensor x = Distinct({4, 3, 3, 5});
    for (size_t axis = 0; axis < x.dims.size(); ++axis) {
        const Tensor expected = reference::Gather(x, kIndices, axis);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x, axis % 2 == 0 ? Stored::DirtyImage : Stored::Buffer);
            net.IntInput("indices", kIndices);
            net.Add<Gather>("y", expected.dims, {"x", "indices"}).parms.axis = axis;
            EXPECT_TRUE(net.GivesExactly("y", expected)) << "axis " << axis;
        }
    }
}

TEST(GatherKernel, ChoosesAKernelThatCoversTheRank)
{
    const DnnRuntime::ContextPtr context = MakeContext();
    for (const Dims& dims : {Dims{5}, Dims{3, 4, 5}, Dims{3, 4, 3, 5}, Dims{3, 3, 4, 3, 5}}) {
        const Tensor x = Distinct(dims);
        for (size_t axis = 0; axis < dims.size(); ++axis) {
            const auto kernel = DnnRuntime::GatherKernel::Create(context, dims, axis, kIndices.values.size());
            // The name is compared whole here, and the choice depends on the rank alone, not on
            // the axis.
            EXPECT_EQ(kernel->GetName(), dims.size() < 4 ? "gather_batchsz" : "gather_batch");
            EXPECT_TRUE(Matches(RunKernel(kernel, {x, kIndices}).at(0), reference::Gather(x, kIndices, axis)))
                << "axis " << axis;
        }
    }
}

TEST(BlockLayers, RefuseShapesThatDoNotAddUp)
{
    const auto concat = [](Dims dims, size_t axis) {
        return [=](Network& net) { net.Add<Concat>("y", dims, {"x", "x"}).axis = axis; };
    };
    const auto crop = [](Dims dims, Dims offsets) {
        return [=](Network& net) { net.Add<Crop>("y", dims, "x").offsets = offsets; };
    };
    // The input is {2, 3, 4, 5}. Joined to itself along axis 3 it has 10 channels, not 11.
    // Cropping 2 channels from offset 4 runs past 5, and 2 batch elements from offset 1 run past
    // 2, which is reported with a different code. A reshape to 121 does not fit 120 elements.
    const struct {
        std::function<void(Network&)> add;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {concat({2, 3, 4, 11}, 3), ErrorCode::GpuLayerParamInvalid, "do not join"},
        {concat({4, 3, 4, 6}, 0), ErrorCode::GpuLayerParamInvalid, "do not join"},
        {concat({2, 3, 4, 10}, 4), ErrorCode::GpuLayerParamInvalid, "do not join"},
        {crop({2, 3, 4, 2}, {0, 0, 0, 4}), ErrorCode::GpuLayerParamInvalid, "cannot crop"},
        {crop({2, 3, 4, 5}, {}), ErrorCode::GpuLayerParamInvalid, "cannot crop"},
        {crop({2, 3, 4, 5}, {1, 0, 0, 0}), ErrorCode::GpuKernelNotSet, "failed to add kernel"},
        {[](Network& net) { net.Add<Reshape>("y", Dims{121}, "x"); }, ErrorCode::GpuLayerParamInvalid,
         "cannot reshape"},
        {[](Network& net) {
             net.Add<Gather>("y", Dims{2}, {"x", "x"}).parms.axis = 4;
         },
         ErrorCode::GpuKernelParamInvalid, "axis 4"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", Tensor({2, 3, 4, 5}));
        c.add(net);
        // Adding the layer has to succeed; the refusal comes from the build.
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

} // namespace
} // namespace test
