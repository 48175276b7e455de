/*
 * Runs arrangement conversions inside small GPU networks and compares the values, the number of
 * kernel steps or the error with what is expected. A conversion is a function from a stored record
 * to a new one; AddConversion wraps it as the layer that makes "y", so it runs while the network
 * is built, and its kernels run when the network does. Tests of values read "y" back, whereas
 * tests of counts and refusals stop after the build.
 */
#include "DnnRuntime/kernels/layout/ImageToBufferKernel.h"
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "support/LayerFixture.h"

#include <iterator>

namespace test {
namespace {

using namespace DnnRuntime;
using Convert = std::function<GpuBufferRecord(const GpuBufferRecord&, GpuBufferCatalog&, KernelList&)>;

// Makes "y", of shape `dims`, from what `convert` makes of "x".
void AddConversion(Network& net, const Dims& dims, const Convert& convert)
{
    // The callback holds a copy of `convert`, since it runs later, in Build. Whatever `convert`
    // itself captured by reference must still be alive then.
    net.AddCustom("y", dims, "x", [=](GpuLayer& layer, NeuralNetworkGpu& gpu) {
        GpuBufferCatalog& catalog = gpu.GetBufferCatalog();
        // The layer adds no kernel of its own. The conversion appends its kernels to the layer's
        // list, and the tensors it returns become output 0 directly, without a copy.
        layer.AliasOutput(catalog, 0, convert(layer.StoredInput(catalog, 0), catalog, layer.GetKernels()).TensorIds());
    });
}

// Binds the target by value, so that the result can outlive this call and be kept in a table of
// cases.
Convert To(DataArrangement target)
{
    return [=](const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels) {
        return convert_arrangement(record, catalog, target, kernels);
    };
}

// Tells whether a shape can be put in the given storage, so that the sweep can skip the rest. Btf
// takes rank 3 at most and a last dimension up to 32767, which rules out {2, 3, 4, 5} and {2,
// 70001}; Degenerate needs two dimensions. For Btf `dims` must not be empty, because its last
// entry is read.
bool CanStore(Stored stored, const Dims& dims)
{
    return !(stored == Stored::Btf && (dims.size() > 3 || dims.back() > 32767)) &&
           !(stored == Stored::Degenerate && dims.size() < 2);
}

constexpr Stored kSources[] = {Stored::DirtyImage, Stored::Buffer, Stored::Feature, Stored::Btf, Stored::Degenerate};

// The last three fold: as a vector in every arrangement, only as a row of positions, and with an empty row.
const Dims kShapes[] = {{1}, {7}, {3, 10}, {1, 3, 6}, {2, 3, 5}, {2, 3, 4, 5}, {2, 70001}, {9, 9001}, {2, 33, 2001}};
// Index of the first folding shape in kShapes. The sweep skips NHWC_IMAGE from there on, so a new
// shape must go on the right side of this border and the number must follow.
constexpr size_t kUnfolded = 6;

TEST(ArrangementConversion, KeepsTheValues)
{
    for (size_t shape = 0; shape < std::size(kShapes); ++shape) {
        const Dims& dims = kShapes[shape];
        const Tensor x = Distinct(dims);
        for (const Stored stored : kSources) {
            for (const auto target : {DataArrangement::NHWC_IMAGE, DataArrangement::NHWC_IMAGE_MULTIROW,
                                      DataArrangement::BUFFER, DataArrangement::BTF_IMAGE}) {
                const bool toBtf = target == DataArrangement::BTF_IMAGE;
                // Leaves out what cannot be stored and what the Refusals test expects to raise:
                // folding shapes as NHWC_IMAGE, shapes that Btf cannot hold, and Feature sources
                // of rank above 2 going to Btf.
                if (!CanStore(stored, dims) || (target == DataArrangement::NHWC_IMAGE && shape >= kUnfolded) ||
                    (toBtf && (!CanStore(Stored::Btf, dims) || (stored == Stored::Feature && dims.size() > 2))))
                    continue;
                for (const Mode mode : kFloatAndHalf) {
                    Network net(mode);
                    net.Input("x", x, stored);
                    AddConversion(net, dims, To(target));
                    EXPECT_TRUE(net.GivesExactly("y", x)) << int(stored) << " to " << int(target);
                }
            }
        }
    }
}

TEST(ArrangementConversion, ListsNoKernelThatReadsOrWritesBtf)
{
    using Arrangement = DataArrangement;
    // `steps` counts the kernels a conversion adds to the catalog's sequence, `listed` those it
    // also puts in the layer's kernel list. The two differ when Btf is involved: {3, 8} from
    // Degenerate to BTF_IMAGE takes four steps and lists three, as many as the way to BUFFER
    // takes, so the last step stays off the list.
    const struct {
        Dims dims;
        Stored stored;
        Arrangement target;
        size_t steps;
        size_t listed;
    } cases[] = {
        {{2, 3, 5}, Stored::Image, Arrangement::BUFFER, 1, 1},
        {{6, 8}, Stored::Image, Arrangement::BTF_IMAGE, 1, 0},
        {{3, 8}, Stored::Degenerate, Arrangement::NHWC_IMAGE, 3, 3},
        {{3, 8}, Stored::Degenerate, Arrangement::BUFFER, 3, 3},
        {{3, 8}, Stored::Degenerate, Arrangement::BTF_IMAGE, 4, 3}, // through a buffer
        {{2, 4, 4, 3}, Stored::Buffer, Arrangement::NHWC_IMAGE, 2, 2},
        {{2, 3, 5}, Stored::Buffer, Arrangement::BTF_IMAGE, 1, 0},
        {{4, 10}, Stored::Feature, Arrangement::NHWC_IMAGE_MULTIROW, 4, 4},
        {{4, 10}, Stored::Feature, Arrangement::BUFFER, 4, 4},
        {{4, 10}, Stored::Feature, Arrangement::BTF_IMAGE, 4, 0},
        {{5, 7}, Stored::Btf, Arrangement::NHWC_IMAGE, 1, 0},
        {{5, 7}, Stored::Btf, Arrangement::BUFFER, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DlSystem::DimString(c.dims) + ' ' + std::to_string(int(c.stored)) + " to " +
                     std::to_string(int(c.target)));
        size_t steps = 0;
        size_t listed = 0;
        Network net;
        net.Input("x", Tensor(c.dims), c.stored);
        AddConversion(net, c.dims, [&](const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels) {
            const auto sequenceLength = [&catalog] {
                std::vector<std::shared_ptr<IGPUKernel>> sequence;
                catalog.GetKernelSequence(sequence);
                return sequence.size();
            };
            // The catalog is shared by the whole network, so its sequence may already hold steps
            // of the input. Only the growth during the conversion counts, whereas the kernel list
            // belongs to this layer and its size is taken as it is.
            const size_t before = sequenceLength();
            GpuBufferRecord converted = To(c.target)(record, catalog, kernels);
            steps = sequenceLength() - before;
            listed = kernels.size();
            return converted;
        });
        // Building is enough, as the callback sets both counts then. The values of "x" don't
        // matter, and the network never runs.
        net.Build("y");
        EXPECT_EQ(steps, c.steps);
        EXPECT_EQ(listed, c.listed);
    }
}

TEST(ArrangementConversion, FloatBufferBecomesHalfImagesUnderHalfStorage)
{
    const Tensor x = Distinct({2, 3, 5});
    for (const auto target : {DataArrangement::NHWC_IMAGE, DataArrangement::BTF_IMAGE, DataArrangement::FEATURE}) {
        Network net(Mode::Half);
        net.Input("x", x);
        AddConversion(net, x.dims, [&](const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels) {
            // Forces a float buffer first, so that the half type checked below must come from the
            // storage mode and not from the source record.
            const GpuBufferRecord floats = RequireBuffer(record, catalog, CL_FLOAT, kernels);
            // The plain conversion refuses FEATURE as a target, so flattening stands in for it.
            // With two batch dimensions, {2, 3, 5} keeps its shape, because only the last
            // dimension is merged, and "y" can still be compared with `x`.
            GpuBufferRecord images = target == DataArrangement::FEATURE ? flatten_buffer(floats, catalog, kernels, 2)
                                                                        : To(target)(floats, catalog, kernels);
            EXPECT_EQ(images.ScalarType(), cl_channel_type{CL_HALF_FLOAT});
            return images;
        });
        EXPECT_TRUE(net.GivesExactly("y", x));
    }
}

TEST(ArrangementConversion, IntegersStayExact)
{
    for (const Dims& dims : {Dims{7}, Dims{2, 3, 5}}) {
        // The values start at the largest 32-bit signed integer and go down. Floats of this size
        // are 128 apart, so neighbours that differ by 1 would collapse if a step went through
        // float, let alone half.
        const Tensor x = Generate(dims, [](const Dims& i) { return 2147483647.0 - 99991.0 * i.front() - i.back(); });
        Network net(Mode::Half);
        net.IntInput("x", x);
        AddConversion(net, dims, [](const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels) {
            const GpuBufferRecord buffer = To(DataArrangement::BUFFER)(record, catalog, kernels);
            // Keeping all dimensions but the last as batch leaves the shape as it was, so the
            // chain from buffer through flattening to image must give back `x` itself.
            return To(DataArrangement::NHWC_IMAGE)(
                flatten_buffer(buffer, catalog, kernels, buffer.FullDim().size() - 1), catalog, kernels);
        });
        // The readback has to be in integers too, since a float result would round these values.
        net.SetPrecision("y", Precision::Int32);
        EXPECT_TRUE(net.GivesExactly("y", x));
    }
}

// Flattening shows the padding channels, so it also tests that they can be made zero.
TEST(ArrangementConversion, FlattensWithZeroPadding)
{
    const struct {
        Dims dims;
        size_t batchDims;
        Stored stored;
    } cases[] = {
        {{2, 3, 4, 5}, 1, Stored::DirtyImage},
        {{5, 7, 6}, 0, Stored::DirtyImage},
        {{2, 3, 5}, 1, Stored::DirtyImage},
        {{2, 3, 5}, 2, Stored::DirtyImage},
        {{1, 2, 3, 5}, 2, Stored::Image},
        {{4, 10}, 1, Stored::DirtyImage},
        {{4, 10}, 1, Stored::Btf},
        {{4, 10}, 0, Stored::Btf},
        {{2, 3, 5}, 1, Stored::Btf},
        {{7}, 0, Stored::Btf},
        {{3, 2, 5}, 1, Stored::Degenerate},
        {{2, 3, 4, 5}, 2, Stored::Buffer},
        {{9, 9001}, 1, Stored::DirtyImage},
        {{2, 33, 2001}, 1, Stored::DirtyImage},
        {{2, 33, 2001}, 0, Stored::Image},
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.dims);
        // Builds the expected result with the padding still visible. Images store channels in
        // groups of four, so a last dimension of 5 becomes 8 with three zeros, while a buffer has
        // no padding and keeps its dims. The range check comes before x.At(i), which has no
        // element for a padding index.
        Tensor flat = Generate(c.stored == Stored::Buffer ? c.dims : RoundUp4Back(c.dims),
                               [&](const Dims& i) { return i.back() < c.dims.back() ? x.At(i) : 0; });
        // Must be computed before the resize drops the trailing dims. For {2, 3, 5} with one batch
        // dimension the padded dims are {2, 3, 8}, the features 3 * 8 = 24 and the final shape {2,
        // 24}. Only the dims change; the elements keep their order.
        const size_t features = DlSystem::NativeSize(flat.dims, flat.dims.size() - c.batchDims);
        flat.dims.resize(c.batchDims);
        flat.dims.push_back(features);

        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x, c.stored);
            AddConversion(
                net, flat.dims, [&](const GpuBufferRecord& record, GpuBufferCatalog& catalog, KernelList& kernels) {
                    // Zeroing has to come first, because after flattening the padding channels are
                    // ordinary features and can no longer be told apart from data.
                    return flatten_buffer(RequireZeroPadding(record, catalog, kernels), catalog, kernels, c.batchDims);
                });
            EXPECT_TRUE(net.GivesExactly("y", flat)) << DlSystem::DimString(c.dims);
        }
    }
}

TEST(ArrangementConversion, ZeroPaddingIsFreeWhereItIsKnown)
{
    // The last dimension decides how much padding there is: 5 channels fill two pixels of four and
    // leave 3 unused, while 8 fill them completely, so even an image stored as DirtyImage has no
    // padding to clear.
    for (const auto& [dims, stored] : {std::pair{Dims{2, 5}, Stored::Image}, {Dims{2, 8}, Stored::DirtyImage}}) {
        Network net;
        net.Input("x", Tensor(dims), stored);
        AddConversion(net, dims, RequireZeroPadding);
        net.Build("y");
        EXPECT_EQ(net.CountKernels("zero_pad_image_float"), 1u);
    }
}

TEST(ArrangementConversion, Refusals)
{
    const auto flatten = [](size_t batchDims) -> Convert {
        return [=](auto& record, auto& catalog, auto& kernels) {
            return flatten_buffer(record, catalog, kernels, batchDims);
        };
    };
    // The limits show in the numbers: 131072 channels make 32768 pixels of four, one more than the
    // 32767 that fits, while the 40000 of the buffer case is reported undivided. The shape {9,
    // 9001} is tried from every source in kSources' kinds, since each must refuse a folded
    // NHWC_IMAGE.
    const struct {
        Dims dims;
        Stored stored;
        Convert convert;
        int code;
        const char* text;
    } cases[] = {
        {{4},
         Stored::Feature,
         To(DataArrangement::FEATURE),
         817,
         "No default converison available to data arrangement FEATURE"},
        {{4}, Stored::Image, To(DataArrangement{9}), 817, "unknown arrangement"},
        {{9, 9001}, Stored::Image, To(DataArrangement::NHWC_IMAGE), 817, "dimensions {9, 9001} in layout NHWC_IMAGE"},
        {{9, 9001}, Stored::Feature, To(DataArrangement::NHWC_IMAGE), 817, "in layout NHWC_IMAGE"},
        {{9, 9001}, Stored::Btf, To(DataArrangement::NHWC_IMAGE), 817, "in layout NHWC_IMAGE"},
        {{9, 9001}, Stored::Degenerate, To(DataArrangement::NHWC_IMAGE), 817, "in layout NHWC_IMAGE"},
        {{9, 9001}, Stored::Buffer, To(DataArrangement::NHWC_IMAGE), 817, "in layout NHWC_IMAGE"},
        {{2, 2, 2, 4}, Stored::Image, To(DataArrangement::BTF_IMAGE), 817, "in layout BTF_IMAGE"},
        {{2, 2, 4}, Stored::Feature, To(DataArrangement::BTF_IMAGE), 817, "rank greater than 2"},
        {{40000}, Stored::Buffer, To(DataArrangement::BTF_IMAGE), 807, "40000 does not fit"},
        {{2, 131072}, Stored::Image, To(DataArrangement::BTF_IMAGE), 807, "32768 does not fit"},
        {{2, 2, 4}, Stored::Feature, flatten(1), 817, "different ranks"},
        {{2, 2, 2, 4}, Stored::Image, flatten(2), 811, "Cannot flatten image input"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", Tensor(c.dims), c.stored);
        // The dims given for "y" need not match a flattened shape, because the conversion raises
        // before its result is aliased to the output.
        AddConversion(net, c.dims, c.convert);
        EXPECT_RAISES(net.Build("y"), c.code, c.text) << c.text;
    }
}

} // namespace
} // namespace test
