/*
 * Builds networks layer by layer through a Builder, which owns the growing graph and the random
 * generator. Layer methods take operand ids, work out the result's shape, add constants and one or
 * more operations, and return the id of the result for the next layer. Finish marks the output and
 * moves the network out, so it must be the last call on a Builder.
 */
#include "support/HostNetworks.h"

#include <cmath>
#include <functional>
#include <numeric>
#include <random>

namespace test {
namespace {

using VeltoHost::OperandId;
using VeltoHost::OperandIds;
using VeltoHost::Shape;
using Op = VeltoHost::OperationType;

enum Activation : int32_t { kLinear = 0, kRelu = 1, kRelu6 = 3 };

constexpr int32_t kSamePadding = 1;
constexpr int32_t kValidPadding = 2;
constexpr uint32_t kClasses = 1000;

// Images are square, and every window but a global pooling's is padded to "same".
class Builder {
public:
    OperandId Image(uint32_t side, uint32_t channels)
    {
        const Shape shape{1, side, side, channels};
        return Graph().Input(shape, RandomValues(shape, 1));
    }

    OperandId Conv(OperandId x, uint32_t channels, uint32_t window, int32_t stride, Activation activation)
    {
        // This is the number of products summed for one output value: a 3 x 3 window over 3
        // channels gives 27.
        const uint32_t terms = window * window * Channels(x);
        return Add(Op::CONV_2D,
                   {x, Weights({channels, window, window, Channels(x)}, terms), Weights({channels}, terms),
                    Int(kSamePadding), Int(stride), Int(stride), Int(activation)},
                   Strided(x, stride, channels));
    }

    OperandId Depthwise(OperandId x, int32_t stride)
    {
        // Each channel has its own 3 x 3 filter, hence 9 terms whatever the channel count. The
        // Int(1) before the activation gives one output per input channel.
        return Add(Op::DEPTHWISE_CONV_2D,
                   {x, Weights({1, 3, 3, Channels(x)}, 9), Weights({Channels(x)}, 9), Int(kSamePadding), Int(stride),
                    Int(stride), Int(1), Int(kRelu6)},
                   Strided(x, stride, Channels(x)));
    }

    OperandId MaxPool(OperandId x, int32_t stride)
    {
        return Add(Op::MAX_POOL_2D, {x, Int(kSamePadding), Int(stride), Int(stride), Int(3), Int(3), Int(kLinear)},
                   Strided(x, stride, Channels(x)));
    }

    OperandId Sum(OperandId a, OperandId b, Activation activation)
    {
        // The result takes the shape of a, so b must have the same shape.
        return Add(Op::ADD, {a, b, Int(activation)}, ShapeOf(a));
    }

    OperandId Concat(OperandId a, OperandId b)
    {
        // The inputs are joined along dimension 3, the channels, so their sides must agree. A
        // stride of 1 leaves the side as it is.
        return Add(Op::CONCATENATION, {a, b, Int(3)}, Strided(a, 1, Channels(a) + Channels(b)));
    }

    // The mean of each channel, as a row.
    OperandId Mean(OperandId x)
    {
        // A window as large as the image, without padding, leaves one pixel. The reshape then
        // drops the two dimensions of size 1, so 7 x 7 x 1280 ends as {1, 1280}, the row that
        // Dense expects.
        const auto side = static_cast<int32_t>(ShapeOf(x)[1]);
        const OperandId mean =
            Add(Op::AVERAGE_POOL_2D, {x, Int(kValidPadding), Int(1), Int(1), Int(side), Int(side), Int(kLinear)},
                {1, 1, 1, Channels(x)});
        return Add(Op::RESHAPE, {mean, Graph().Ints({1, static_cast<double>(Channels(x))})}, {1, Channels(x)});
    }

    OperandId Dense(OperandId x, uint32_t units)
    {
        return Add(Op::FULLY_CONNECTED,
                   {x, Weights({units, Channels(x)}, Channels(x)), Weights({units}, Channels(x)), Int(kLinear)},
                   {1, units});
    }

    OperandId Softmax(OperandId x) { return Add(Op::SOFTMAX, {x, Graph().Float(1)}, ShapeOf(x)); }

    HostNetwork Finish(OperandId output)
    {
        Graph().MarkOutput(output);
        // The graph leaves the builder here, so no layer can be added afterwards.
        return std::move(m_Network);
    }

    uint32_t Channels(OperandId x) { return ShapeOf(x).back(); }

private:
    VeltoHost::Graph& Graph() { return m_Network.graph; }
    Shape ShapeOf(OperandId x) { return Graph().At(x).GetShape(); }
    OperandId Int(int32_t value) { return Graph().Int(value); }

    Shape Strided(OperandId x, int32_t stride, uint32_t channels)
    {
        // "Same" padding rounds the side up: 224 at stride 2 gives 112, and 7 would give 4.
        const uint32_t side = (ShapeOf(x)[1] + stride - 1) / stride;
        return {1, side, side, channels};
    }

    VeltoHost::Values RandomValues(const Shape& shape, double bound)
    {
        // The product is taken in size_t, and an empty shape counts as one element.
        VeltoHost::Values values(std::accumulate(shape.begin(), shape.end(), size_t{1}, std::multiplies<>()));
        for (double& value : values)
            value = std::uniform_real_distribution(-bound, bound)(m_Random);
        return values;
    }

    // Scaled so that a sum of `terms` products stays about as large as its inputs.
    OperandId Weights(const Shape& shape, uint32_t terms)
    {
        // Uniform values within b have a variance of b * b / 3, so this bound gives 1 / terms, and
        // adding up that many products restores the scale. For 27 terms the bound is 1/3.
        const OperandId id = Graph().Constant(shape, RandomValues(shape, std::sqrt(3.0 / terms)));
        // Biases are counted too, as they also come through here; strides, activations and other
        // parameters are not.
        m_Network.weightBytes += Graph().At(id).ByteSize();
        return id;
    }

    OperandId Add(Op operation, OperandIds inputs, Shape shape)
    {
        // The result must exist before the operation that names it as its output.
        const OperandId result = Graph().Tensor(std::move(shape));
        Graph().Add(operation, std::move(inputs), {result});
        return result;
    }

    HostNetwork m_Network;
    // The default seed makes a network's weights the same each time it is built.
    std::minstd_rand m_Random;
};

} // namespace

HostNetwork SmallClassifier()
{
    Builder net;
    // The side falls from 12 to 6 here and then stays, so that the stem can be added to and joined
    // with later results of 6 x 6.
    const OperandId stem = net.Conv(net.Image(12, 3), 6, 3, 2, kRelu);
    const OperandId block = net.Sum(stem, net.Conv(net.Depthwise(stem, 1), 6, 1, 1, kLinear), kRelu);
    return net.Finish(net.Softmax(net.Dense(net.Mean(net.Concat(block, net.MaxPool(stem, 1))), 5)));
}

HostNetwork Chain(size_t layers)
{
    Builder net;
    OperandId x = net.Image(8, 8);
    // Layers preserve the 8 x 8 x 8 shape, so any number can be stacked. With no layers, the input
    // itself is marked as the output.
    for (size_t layer = 0; layer < layers; ++layer)
        x = layer % 2 == 0 ? net.Conv(x, 8, 1, 1, kLinear) : net.MaxPool(x, 1);
    return net.Finish(x);
}

HostNetwork MobileNetV2()
{
    const struct {
        uint32_t expansion;
        uint32_t channels;
        int blocks;
        int32_t stride;
    } stages[] = {{1, 16, 1, 1}, {6, 24, 2, 2},  {6, 32, 3, 2}, {6, 64, 4, 2},
                  {6, 96, 3, 1}, {6, 160, 3, 2}, {6, 320, 1, 1}};

    Builder net;
    OperandId x = net.Conv(net.Image(224, 3), 32, 3, 2, kRelu6);
    for (const auto& stage : stages) {
        for (int block = 0; block < stage.blocks; ++block) {
            // The expansion multiplies the current channels, so 24 channels at 6 widen to 144. At
            // 1 the widening convolution is left out.
            const OperandId wide =
                stage.expansion == 1 ? x : net.Conv(x, stage.expansion * net.Channels(x), 1, 1, kRelu6);
            const OperandId narrow =
                net.Conv(net.Depthwise(wide, block == 0 ? stage.stride : 1), stage.channels, 1, 1, kLinear);
            // The first block of a stage may change side and channels, so it has no shortcut.
            // Later blocks keep both, which the sum needs.
            x = block == 0 ? narrow : net.Sum(x, narrow, kLinear);
        }
    }
    return net.Finish(net.Dense(net.Mean(net.Conv(x, 1280, 1, 1, kRelu6)), kClasses));
}

HostNetwork ResNet18()
{
    Builder net;
    OperandId x = net.MaxPool(net.Conv(net.Image(224, 3), 64, 7, 2, kRelu), 2);
    for (const uint32_t channels : {64, 64, 128, 128, 256, 256, 512, 512}) {
        // A change of channels also halves the side: going from 64 to 128 takes 56 x 56 to 28 x
        // 28. The shortcut then needs a 1 x 1 convolution with the same stride, or the two shapes
        // in the sum would differ.
        const int32_t stride = channels == net.Channels(x) ? 1 : 2;
        const OperandId residual = net.Conv(net.Conv(x, channels, 3, stride, kRelu), channels, 3, 1, kLinear);
        x = net.Sum(stride == 1 ? x : net.Conv(x, channels, 1, stride, kLinear), residual, kRelu);
    }
    return net.Finish(net.Dense(net.Mean(x), kClasses));
}

HostNetwork SqueezeNet()
{
    Builder net;
    OperandId x = net.Conv(net.Image(224, 3), 64, 3, 2, kRelu);
    // The first element spells out its type so that the type of the list can be deduced; bare
    // braces have none.
    for (const std::vector<uint32_t>& stage : {std::vector<uint32_t>{16, 16}, {32, 32}, {48, 48, 64, 64}}) {
        x = net.MaxPool(x, 2);
        for (const uint32_t squeezed : stage) {
            const OperandId narrow = net.Conv(x, squeezed, 1, 1, kRelu);
            const OperandId points = net.Conv(narrow, 4 * squeezed, 1, 1, kRelu);
            // Both branches give four times the squeezed channels, so 16 squeezed become 64 + 64 =
            // 128.
            x = net.Concat(points, net.Conv(narrow, 4 * squeezed, 3, 1, kRelu));
        }
    }
    // The last convolution already has one channel per class, so its mean is the result and no
    // dense layer follows.
    return net.Finish(net.Mean(net.Conv(x, kClasses, 1, 1, kRelu)));
}

} // namespace test
