/*
 * Checks batch normalisation with given weights and with statistics computed from the input, and
 * its folding into a convolution. Affine holds a scale and a bias per channel and plays two parts:
 * it adds the layer to a network, and it computes what that layer should give. The fixture puts a
 * convolution in front; since folding should not change the output, its tests tell the two ways
 * apart by counting kernels once the network is built. Other tests cover refused parameters and
 * the padding of weights.
 */
#include "DnnRuntime/kernels/compute/BatchNormStatisticsKernels.h"
#include "DnnRuntime/network/layers/GpuLayers.h"
#include "support/KernelFixture.h"
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"
#include "support/reference/Convolution.h"
#include "support/reference/Normalization.h"

namespace test {
namespace {

using DlSystem::ErrorCode;
using ActFunc = DlSystem::ActivationFunction::ActFunc;

// The layers are not given an epsilon here, so this must match the one they use by default.
constexpr double kEpsilon = 1e-5;

struct Affine {
    // Scale and bias come from consecutive seeds so that they differ. A second Affine shares
    // neither if its seed is at least two away.
    explicit Affine(size_t channels, unsigned seed = 2)
        : scale(Random({channels}, seed, -2, 2)), bias(Random({channels}, seed + 1))
    {}

    // The returned reference lets a test set further fields before the network is built.
    BatchNorm& AddTo(Network& net, const std::string& output, const Dims& dims, const std::string& input,
                     Precision precision = Precision::Float32) const
    {
        return net.Add<BatchNorm>(output, dims, input, std::vector{ToSpan(scale, precision)}, ToSpan(bias, precision));
    }

    Tensor operator()(const Tensor& x) const { return reference::ScaleAndShift(x, scale, bias); }

    Tensor scale;
    Tensor bias;
};

TEST(BatchNormLayer, AppliesItsWeights)
{
    const struct {
        Dims dims;
        Stored stored;
        Precision weights;
    } cases[] = {
        {{3, 7, 9, 6}, Stored::DirtyImage, Precision::Float32},
        {{5, 3}, Stored::Buffer, Precision::Float16},
        {{9}, Stored::Feature, Precision::Float32},
    };
    for (const auto& c : cases) {
        const Tensor x = Random(c.dims);
        const Affine affine(x.Channels());
        for (const Mode mode : kAllModes) {
            Network net(mode);
            net.Input("x", x, c.stored);
            affine.AddTo(net, "y", c.dims, "x", c.weights);
            EXPECT_TRUE(net.Gives("y", affine(x)));
        }
    }
}

TEST(BatchNormLayer, NormalisesByItsOwnStatistics)
{
    // A plane of the third input has 520 * 70 = 36400 elements between 1 and 9. At an average of 5
    // they add up to 182000, while the largest half is 65504.
    const Tensor inputs[] = {
        Random({2, 7, 5, 6}, 1, -1, 3),   // idle work items, padding channels
        Random({1, 3, 2, 20}, 1, 40, 41), // a mean that dwarfs the deviation
        Random({1, 520, 70, 1}, 1, 1, 9), // eight rows of work items, and sums beyond the largest half
        Random({2, 33, 256}),             // more partial sums than four work groups hold
        Tensor({1, 2, 2, 3}),             // nothing to divide by
    };
    for (const Tensor& x : inputs) {
        const Affine affine(x.Channels());
        // mu_sigma is varied with across_spatial on. With across_spatial off, the expected result
        // is the RMS form, which takes no epsilon.
        const struct {
            bool acrossSpatial;
            bool muSigma;
            Tensor expected;
        } statistics[] = {
            {true, true, affine(reference::NormalizePlanes(x, true, kEpsilon))},
            {true, false, affine(reference::NormalizePlanes(x, false, kEpsilon))},
            {false, true, affine(reference::RmsNormalize(x))},
        };
        for (const auto& s : statistics) {
            for (const Mode mode : kFloatAndHalf) {
                Network net(mode);
                net.Input("x", x, Stored::DirtyImage);
                BatchNorm& layer = affine.AddTo(net, "y", x.dims, "x");
                layer.compute_stats = true;
                layer.across_spatial = s.acrossSpatial;
                layer.mu_sigma = s.muSigma;
                EXPECT_TRUE(net.Gives("y", s.expected)) << DlSystem::DimString(x.dims) << s.acrossSpatial << s.muSigma;
            }
        }
    }
}

TEST(BatchNormLayer, RefusesWhatItCannotRun)
{
    // The number of weights is separate from the dims so that the two can disagree, as with six
    // channels and five weights. The second refusal has matching weights, but its rank of 2 leaves
    // no plane to take statistics over.
    const auto build = [](const Dims& dims, size_t weights, bool computeStats) {
        Network net;
        net.Input("x", Random(dims));
        Affine(weights).AddTo(net, "y", dims, "x").compute_stats = computeStats;
        net.Build("y");
    };
    EXPECT_RAISES(build({1, 2, 2, 6}, 5, false), ErrorCode::GpuLayerParamInvalid, "for each channel");
    EXPECT_RAISES(build({2, 6}, 6, true), ErrorCode::GpuLayerParamInvalid, "height, width and channels");

    const DnnRuntime::WeightsPtr weights = DnnRuntime::GpuWeights::Create(ToSpan(Random({16})));
    const auto withoutProgram =
        DnnRuntime::BatchNormComputeWeightsParallelKernel::Create(MakeContext(), {10, 7, 16}, weights, weights);
    // Creating the kernel has to succeed; the refusal comes when it is initialised.
    EXPECT_RAISES(withoutProgram->InitKernel(), ErrorCode::GpuKernelNotSet);
}

// Their padding channels hold zeros, not what fresh memory held.
TEST(BatchNormKernels, PadTheirWeightsWithZeros)
{
    using namespace DnnRuntime;
    // Six channels take two texels of four, so 8 weights are stored and entries 6 and 7 are
    // padding.
    const Dims dims{3, 5, 6};
    const WeightsPtr gamma = GpuWeights::Create(ToSpan(Random({6}, 1)));
    const WeightsPtr beta = GpuWeights::Create(ToSpan(Random({6}, 2)));
    const ContextPtr context = MakeContext();
    const std::shared_ptr<WeightKernel> kernels[] = {
        BatchNormKernel::Create(context, dims, gamma, beta, true),
        InstanceNormRMSNonSpatialKernel::Create(context, dims, gamma, beta, true),
        BatchNormComputeWeightsRMSParallelKernel::Create(context, dims, gamma, beta),
        BatchNormComputeWeightsOptimizedPhase4Kernel::Create(context, dims, 4, gamma, beta),
    };
    for (const auto& kernel : kernels) {
        for (const size_t slot : {0, 1}) {
            const Tensor stored = Download(*kernel->GetWeightTensor(slot));
            EXPECT_EQ(stored.dims, Dims{8});
            EXPECT_EQ(stored.values[6], 0) << kernel->GetName() << " weight " << slot;
            EXPECT_EQ(stored.values[7], 0) << kernel->GetName() << " weight " << slot;
        }
    }
}

// "c" is the output of a convolution, which can take a batch normalisation.
class BatchNormFolding : public testing::TestWithParam<Mode> {
protected:
    BatchNormFolding()
    {
        DlSystem::ConvParms parms;
        // The window is 1x1 and maps 5 channels to 6, so x of {1, 3, 6, 5} gives "c" the shape {1,
        // 3, 6, 6}. The depth must equal the channel count that `affine` is made for.
        parms.output_depth = 6;
        const Tensor weights = Random({1, 1, 5, 6}, 7);
        const Tensor bias = Random({6}, 8);
        convolved = reference::Convolve(x, weights, bias, parms);
        net.Input("x", x);
        net.Append(Convolutional("c", convolved.dims, net.NextId(), "x", "c", parms, ToSpan(weights), ToSpan(bias)));
    }

    const Tensor x = Random({1, 3, 6, 5});
    const Affine affine{6};
    Tensor convolved;
    Network net{GetParam()};
};

INSTANTIATE_TEST_SUITE_P(Modes, BatchNormFolding, testing::ValuesIn(kFloatAndHalf));

// A scaled and shifted convolution is another convolution: with weight 3, bias 1, scale 2 and
// shift 5, 2 * (3x + 1) + 5 is 6x + 7. So no separate kernel is needed. Debug mode keeps the
// layers apart, and both ways must agree.
TEST_P(BatchNormFolding, AgreesWithTheKernel)
{
    affine.AddTo(net, "n", convolved.dims, "c");
    net.Add<Neuron>("y", convolved.dims, "n").activation = ActFunc::Relu;
    const Tensor expected = reference::Activate(affine(convolved), ActFunc::Relu);

    EXPECT_TRUE(net.Gives("y", expected));
    EXPECT_EQ(net.CountKernels("batchnorm"), 0u);
    net.SetDebugMode();
    EXPECT_TRUE(net.Gives("y", expected));
    EXPECT_EQ(net.CountKernels("batchnorm"), 1u);
}

TEST_P(BatchNormFolding, HappensOnlyOnce)
{
    const Affine second(6, 20);
    affine.AddTo(net, "n", convolved.dims, "c");
    second.AddTo(net, "y", convolved.dims, "n");
    EXPECT_TRUE(net.Gives("y", second(affine(convolved))));
    EXPECT_EQ(net.CountKernels("batchnorm"), 1u);
}

// Relu and a scale and shift do not commute. For a convolved value of -1, scale 2 and bias 3, the
// right order gives 0 and then 3; normalising ahead of the Relu would give 1.
TEST_P(BatchNormFolding, DoesNotOvertakeAnActivation)
{
    net.Add<Neuron>("a", convolved.dims, "c").activation = ActFunc::Relu;
    affine.AddTo(net, "y", convolved.dims, "a");
    EXPECT_TRUE(net.Gives("y", affine(reference::Activate(convolved, ActFunc::Relu))));
}

TEST_P(BatchNormFolding, MayTakeTheFirstElementAndNotTheOthers)
{
    const Tensor rest = Random({2, 3, 6, 6}, 9);
    // Starts with the 108 values of "c", fewer than the dims call for, until the 216 of `rest` are
    // appended. Appending is enough because the batch is the outermost dimension.
    Tensor joined({3, 3, 6, 6}, convolved.values);
    joined.values.insert(joined.values.end(), rest.values.begin(), rest.values.end());

    net.Input("rest", rest);
    net.AddCustom("j", joined.dims, {"c", "rest"}, [](DnnRuntime::GpuLayer& layer, DnnRuntime::NeuralNetworkGpu& gpu) {
        DnnRuntime::GpuBufferCatalog& catalog = gpu.GetBufferCatalog();
        layer.AliasOutput(catalog, 0, {catalog.GetId("c", 0), catalog.GetId("rest", 0), catalog.GetId("rest", 1)});
    });
    affine.AddTo(net, "y", joined.dims, "j");
    EXPECT_TRUE(net.Gives("y", affine(joined)));
    // The two elements taken from "rest" are plain inputs with no convolution to fold into, so
    // they get a kernel each.
    EXPECT_EQ(net.CountKernels("batchnorm"), 2u);
}

} // namespace
} // namespace test
