/*
 * Runs normalization and dropout layers in small networks and compares their outputs with
 * reference functions. A test computes the expected tensor once, then builds a fresh network for
 * each mode, feeds it the same input as "x" and adds the layer on top. Values alone cannot show
 * whether a following activation or scale was folded into its producer, so the fusing tests also
 * count the activate_image kernels. Refusals are checked on Build, with the error code and a piece
 * of its text.
 */
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"
#include "support/reference/Elementwise.h"
#include "support/reference/Normalization.h"

namespace test {
namespace {

using DlSystem::ErrorCode;
using ActFunc = DlSystem::ActivationFunction::ActFunc;

// A pixel holds four channels, so 19 channels take five pixels and a row needs 3500 * 5 = 17500 of
// them, more than the 16384 of the longest image row.
const Dims kFolded{1, 2, 3500, 19};

TEST(L2NormLayer, MatchesTheDefinition)
{
    // The hand-written case puts a pixel of three zeros beside one of 3, 0, -4, whose squares sum
    // to 25. In the third case 900 squared is 810000, while a half ends at 65504.
    const struct {
        Tensor x;
        Stored stored;
    } cases[] = {
        {Random({2, 4, 6, 10}), Stored::DirtyImage},
        {Random({1, 1, 1, 1}), Stored::Feature},
        {Random({3, 2, 64}, 1, -900, 900), Stored::Buffer}, // squares beyond the largest half
        {Tensor({1, 1, 2, 3}, {0, 0, 0, 3, 0, -4}), Stored::Image},
        {Random(kFolded), Stored::DirtyImage},
    };
    for (const auto& c : cases) {
        const Tensor expected = reference::L2Normalize(c.x);
        for (const Mode mode : kAllModes) {
            Network net(mode);
            net.Input("x", c.x, c.stored);
            net.Add<L2Norm>("y", c.x.dims, "x");
            EXPECT_TRUE(net.Gives("y", expected));
        }
    }
}

TEST(L2NormLayer, IgnoresWhatItsProducerLeavesInThePadding)
{
    // Five channels fill one pixel and a quarter of the next, which leaves three padding slots.
    // The logistic function turns a zero there into 0.5, and a crop that copies whole pixels would
    // leave channels 5 to 7 of the wide tensor there; either would enlarge the norm if it were
    // summed.
    const Tensor x = Random({1, 3, 2, 5});
    const Tensor wide = Random({1, 3, 2, 8});
    const Tensor sliced = Generate(x.dims, [&](const Dims& index) { return wide.At(index); });
    for (const Mode mode : kFloatAndHalf) {
        Network net(mode);
        net.Input("x", x);
        net.Add<Neuron>("sigmoid", x.dims, "x").activation = ActFunc::Logistic;
        net.Add<L2Norm>("y", x.dims, "sigmoid");
        net.Input("wide", wide);
        net.Add<Crop>("slice", x.dims, "wide").offsets = {0, 0, 0, 0};
        net.Add<L2Norm>("z", x.dims, "slice");

        const std::vector<Tensor> outputs = net.Run({"y", "z"});
        EXPECT_TRUE(
            Matches(outputs[0], reference::L2Normalize(reference::Activate(x, ActFunc::Logistic)), Tolerance(mode)));
        EXPECT_TRUE(Matches(outputs[1], reference::L2Normalize(sliced), Tolerance(mode)));
    }
}

constexpr float kK = 2.0F;
constexpr float kAlpha = 0.625F;
constexpr float kBeta = 0.75F;

// Serves both layer types because they share these four members. The layer is named "y" and reads
// "x", so the caller must have added that input.
template <typename Layer>
void AddResponseNorm(Network& net, const Dims& dims, uint32_t size)
{
    Layer& layer = net.Add<Layer>("y", dims, "x");
    layer.size = size;
    layer.k = kK;
    layer.alpha = kAlpha;
    layer.beta = kBeta;
}

// The activation goes on the reference result after normalizing, the order a fused kernel has to
// keep. The activation layer is added even for None, and the kernel count must be zero then too.
template <typename Layer, typename Reference>
void ExpectResponses(Reference normalize)
{
    const struct {
        Dims dims;
        uint32_t size;
        ActFunc fused;
    } cases[] = {
        {{2, 7, 9, 10}, 5, ActFunc::None},   {{3, 2, 7}, 1, ActFunc::Relu},
        {{1, 12, 3, 22}, 9, ActFunc::None},  // reaches exactly one pixel
        {{1, 3, 13, 22}, 11, ActFunc::Tanh}, // and one channel into the next
        {{1, 2, 2, 3}, 41, ActFunc::None},   // larger than the tensor
        {kFolded, 3, ActFunc::None},
    };
    for (const auto& c : cases) {
        const Tensor x = Random(c.dims, 1, -4, 4);
        const Tensor expected = reference::Activate(normalize(x, c.size, kK, kAlpha, kBeta), c.fused);
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            net.Input("x", x, Stored::DirtyImage);
            AddResponseNorm<Layer>(net, c.dims, c.size);
            net.Add<Neuron>("z", c.dims, "y").activation = c.fused;
            EXPECT_TRUE(net.Gives("z", expected)) << "size " << c.size;
            EXPECT_EQ(net.CountKernels("activate_image"), 0u);
        }
    }
}

TEST(CmrnLayer, MatchesTheDefinition)
{
    ExpectResponses<CMRN>(reference::NormalizeAcrossChannels);
}

TEST(LrnLayer, MatchesTheDefinition)
{
    ExpectResponses<LRN>(reference::NormalizeWithinChannel);
}

TEST(CmrnLayer, RefusesWhatItCannotRun)
{
    // 65537 is odd, so it passes the parity check that stops 4 and is refused only as a kernel
    // parameter.
    const struct {
        Dims dims;
        uint32_t size;
        ErrorCode code;
        const char* text;
    } cases[] = {
        {{4, 6}, 3, ErrorCode::GpuTensorDimsInvalid, "height, width and channels"},
        {{2, 4, 6}, 4, ErrorCode::GpuLayerParamInvalid, "must be odd"},
        {{2, 4, 6}, 65537, ErrorCode::GpuKernelParamInvalid, "does not fit"},
    };
    for (const auto& c : cases) {
        Network net;
        net.Input("x", Random(c.dims));
        AddResponseNorm<CMRN>(net, c.dims, c.size);
        EXPECT_RAISES(net.Build("y"), c.code, c.text);
    }
}

TEST(DropoutLayer, FoldsIntoItsProducerAndMultipliesTheFactors)
{
    for (const Dims& dims : {Dims{2, 3, 4, 5}, Dims{7}, kFolded}) {
        const Tensor x = Random(dims, 1, -8, 8);
        for (const Mode mode : kFloatAndHalf) {
            // The first has no producer to fold into, and becomes that of the second.
            Network net(mode);
            net.Input("x", x);
            net.Add<Dropout>("d", dims, "x").keep = 0.5F;
            net.Add<Dropout>("y", dims, "d").keep = 0.75F;
            EXPECT_TRUE(net.Gives("y", Map(x, [](double value) { return value * 0.5 * 0.75; })));
            // One activate_image per batch element means that the second dropout was folded into
            // the first: 2 for {2, 3, 4, 5}, where two separate layers would need 4.
            EXPECT_EQ(net.CountKernels("activate_image"), x.Batch());
        }
    }
}

TEST(DropoutLayer, ScalesLastInThePreluAndSoftMaxKernels)
{
    const Tensor x = Random({2, 3, 4, 5}, 1);
    const Tensor slopes = Random({5}, 2);
    Network net;
    net.Input("x", x);
    net.Add<Prelu>("rectified", x.dims, "x").biases = ToSpan(slopes);
    net.Add<Dropout>("y", x.dims, "rectified").keep = 0.5F;
    net.Add<SoftMax>("probabilities", x.dims, "x");
    // The order of the fused steps shows here: for a probability of 0.2, halving last gives about
    // 0.275, but halving before the logistic function gives about 0.525. Prelu cannot tell the two
    // orders apart, since halving its input halves its output.
    net.Add<Neuron>("activated", x.dims, "probabilities").activation = ActFunc::Logistic;
    net.Add<Dropout>("z", x.dims, "activated").keep = 0.5F;

    const auto halved = [](const Tensor& tensor) { return Map(tensor, [](double value) { return value / 2; }); };
    const std::vector<Tensor> outputs = net.Run({"y", "z"});
    EXPECT_TRUE(Matches(outputs[0], halved(reference::Binary(DlSystem::OpType::Prelu, x, slopes)), 1e-4));
    EXPECT_TRUE(Matches(outputs[1], halved(reference::Activate(reference::SoftMax(x, 3), ActFunc::Logistic)), 1e-4));
    EXPECT_EQ(net.CountKernels("activate_image"), 0u);
}

} // namespace
} // namespace test
