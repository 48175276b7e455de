// Runs a network that was written, read back and resized.
#include "core/NameMaps.h"
#include "serialization/MemoryStore.h"
#include "support/LayerFixture.h"
#include "support/reference/Activation.h"
#include "support/reference/Convolution.h"
#include "support/reference/DataMovement.h"
#include "support/reference/Elementwise.h"
#include "support/reference/Pooling.h"

namespace test {
namespace {

using namespace DlSystem;

// Both windows pad to keep the size, by an amount that depends on it.
class StoredModel : public testing::Test {
protected:
    // Keeps every intermediate result, because Describe needs the shape of each layer's output.
    struct Results {
        Tensor convolved, clamped, pooled, summed, permuted, probabilities;
    };

    // Works out the expected values on the host. Paddings are derived from the shape of x, so the
    // same function serves both sizes.
    Results Reference(const Tensor& x) const
    {

        Results r;
        r.convolved = reference::Convolve(x, m_Weights, m_Bias, Convolution(x.dims));
        r.clamped = reference::Activate(r.convolved, m_Clamp);
        r.pooled = reference::Pool(r.clamped, Window(r.clamped.dims));
        r.summed = reference::Binary(OpType::Add, r.pooled, m_Offsets);
        r.permuted = reference::Permute(r.summed, m_Order);
        r.probabilities = reference::SoftMax(r.permuted, 3);
        return r;
    }

    // Mirrors the chain in Reference, which it runs only for the shapes. A layer added here needs
    // its counterpart there.
    void Describe(Network& net, const Tensor& x) const
    {
        const Results r = Reference(x);
        net.Input("x", x);
        net.Append(Convolutional("conv", r.convolved.dims, net.NextId(), "x", "conv", Convolution(x.dims),
                                 ToSpan(m_Weights), ToSpan(m_Bias)));
        net.Add<Neuron>("clamp", r.clamped.dims, "conv").activation = m_Clamp;
        net.Add<Pooling>("pool", r.pooled.dims, "clamp", Window(r.clamped.dims));
        net.Append(Const(net.NextId(), "offsets", m_Offsets.dims, ToSpan(m_Offsets)));
        net.Add<ElementwiseBinaryOp>("sum", r.summed.dims, {"pool", "offsets"}).op = OpType::Add;
        net.Add<Permute>("permute", r.permuted.dims, "sum", PermuteParms{m_Order});
        net.Add<SoftMax>("y", r.probabilities.dims, "permute");
    }

private:
    static ConvParms Convolution(const Dims& input)
    {
        ConvParms parms{6, 5, 3, 0, 0, PaddingType::Zero, PaddingSizeStrategy::Same, 2, 2};
        // Shapes are ordered batch, height, width, channels, so index 2 is the width and goes with
        // x.
        std::tie(parms.padding, parms.padding_y) = parms.CalcPaddingSize(input[2], input[1]);
        return parms;
    }

    static PoolingParms Window(const Dims& input)
    {
        PoolingParms parms{3, 3, 2, 2, PoolingType::Average, PaddingSizeStrategy::Same};
        const auto [x, y] = parms.CalcPaddingSize(input[2], input[1]);
        // The calculated amounts are negated because pooling parameters hold padding with the
        // opposite sign to convolution parameters.
        parms.pad_x = -x;
        parms.pad_y = -y;
        return parms;
    }

    const Tensor m_Weights = Random({3, 5, 3, 6}, 2);
    const Tensor m_Bias = Random({6}, 3);
    // One offset per channel, broadcast over all the other dimensions.
    const Tensor m_Offsets = Random({1, 1, 1, 6}, 4);
    const ActivationFunction m_Clamp{ActivationFunction::ActFunc::Clamp, 1, 1, -1, 2};
    // Exchanges height and width and leaves the channels last, where the softmax works on axis 3.
    const std::vector<uint32_t> m_Order = {0, 2, 1, 3};
};

TEST_F(StoredModel, RunsAsBeforeAndAtAnotherSize)
{
    const Tensor x = Random({1, 8, 12, 3});
    // Batch, height and width all change, and the width shrinks. The channels stay at 3 to match
    // the weights.
    const Tensor larger = Random({2, 13, 9, 3}, 5);
    for (const Mode mode : kFloatAndHalf) {
        Network built(mode);
        Describe(built, x);
        const StoredNetwork stored = StoredNetwork::Of(built.Records());

        Network read(mode);
        stored.ReadInto(read.Records());
        read.SetValues("x", x);
        // The same records at the same size must agree bit for bit with the network they came
        // from.
        EXPECT_TRUE(read.GivesExactly("y", built.Run("y").at(0)));

        Network resized(mode);
        stored.ReadInto(resized.Records());
        vtu::DlSystem::TensorShapeMap shapes;
        shapes.add("x", larger.dims);
        // Resizing has to come before the values, which have the new shape.
        resized.Records().Resize(&shapes);
        resized.SetValues("x", larger);
        // The paddings must have been calculated anew for this to match. The comparison is with
        // host results, so it isn't an exact one.
        EXPECT_TRUE(resized.Gives("y", Reference(larger).probabilities));
    }
}

} // namespace
} // namespace test
