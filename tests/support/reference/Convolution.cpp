/*
 * Computes convolutions and fully connected layers as plain sums of products in doubles. Both
 * convolutions start from Biased, an output that already holds the bias, and add to it: Convolve
 * collects the inputs under each output's window, while Deconvolve spreads each input over the
 * outputs. Source places window cells on an axis for both, and answers with an index beyond the
 * axis where there is no element.
 */
#include "support/reference/Convolution.h"

namespace reference {
namespace {

using test::Dims;
using test::Tensor;

// Window positions can go below 0 once padding is subtracted, which size_t arithmetic would turn
// into huge values.
int Signed(size_t value)
{
    return static_cast<int>(value);
}

// The input's batch dimensions over (height, width, channels), filled with the bias.
Tensor Biased(const Tensor& input, const Dims& image, const Tensor& bias)
{
    return test::Generate(DlSystem::CombineDims(input.dims, image),
                          [&](const Dims& index) { return bias.values.empty() ? 0.0 : bias.values.at(index.back()); });
}

// Where a position of the padded axis takes its value from; outside the axis for a zero.
size_t Source(int position, size_t extent, DlSystem::PaddingType padding)
{
    const int last = Signed(extent) - 1;
    // Repeats because one reflection may land beyond the other end: with extent 2, position 4 goes
    // to -2, 2 and then 0. An extent of 1 needs its own case, as 1 and -1 would otherwise
    // alternate forever.
    while (padding == DlSystem::PaddingType::Reflect && (position < 0 || position > last))
        position = last == 0 ? 0 : position < 0 ? -position : 2 * last - position;
    // A negative position becomes the extent, and one past the end is already at least that, so
    // callers need only one comparison.
    return position < 0 ? extent : static_cast<size_t>(position);
}

} // namespace

Tensor Convolve(const Tensor& input, const Tensor& weights, const Tensor& bias, const DlSystem::ConvParms& parms)
{
    const size_t height = parms.CalcOutputHeight(Signed(input.Height()));
    const size_t width = parms.CalcOutputWidth(Signed(input.Width()));
    const size_t groupInputs = weights.dims[2];
    const size_t groupOutputs = weights.dims[3] / parms.groups;

    Tensor output = Biased(input, {height, width, weights.dims[3]}, bias);
    test::ForEachIndex({input.Batch(), height, width, weights.dims[0], weights.dims[1]}, [&](const Dims& i) {
        const size_t ky = i[3];
        const size_t kx = i[4];
        const size_t y = Source(Signed(i[1]) * parms.GetStrideY() + Signed(ky * parms.dilation_y) - parms.GetPaddingY(),
                                input.Height(), parms.padding_mode);
        const size_t x = Source(Signed(i[2]) * parms.stride + Signed(kx * parms.dilation_x) - parms.padding,
                                input.Width(), parms.padding_mode);
        if (y >= input.Height() || x >= input.Width())
            return;
        for (size_t o = 0; o < output.Channels(); ++o) {
            double& sum = output.At(i[0], i[1], i[2], o);
            // The integer division finds the group of the output channel. With 4 inputs, 6 outputs
            // and 2 groups, output 4 is in group 1 and reads input channels 2 and 3.
            for (size_t c = 0; c < groupInputs; ++c)
                sum += input.At(i[0], y, x, o / groupOutputs * groupInputs + c) * weights.At(ky, kx, c, o);
        }
    });
    return output;
}

Tensor Deconvolve(const Tensor& input, const Tensor& weights, const Tensor& bias, const DlSystem::ConvParms& parms)
{
    const auto height = static_cast<size_t>(parms.CalcOutputHeightDeconv(Signed(input.Height())));
    const auto width = static_cast<size_t>(parms.CalcOutputWidthDeconv(Signed(input.Width())));
    const size_t groupInputs = input.Channels() / parms.groups;
    const size_t groupOutputs = weights.dims[3];

    // Each input adds its weighted window to the output.
    Tensor output = Biased(input, {height, width, groupOutputs * parms.groups}, bias);
    test::ForEachIndex(
        {input.Batch(), input.Height(), input.Width(), weights.dims[0], weights.dims[1]}, [&](const Dims& i) {
            const size_t y = Source(Signed(i[1]) * parms.GetStrideY() + Signed(i[3]) - parms.GetPaddingY(), height,
                                    DlSystem::PaddingType::Zero);
            const size_t x =
                Source(Signed(i[2]) * parms.stride + Signed(i[4]) - parms.padding, width, DlSystem::PaddingType::Zero);
            // Window cells that fall outside the output are dropped; this is how padding crops a
            // deconvolution.
            for (size_t c = 0; c < input.Channels() && y < height && x < width; ++c) {
                // Channel c feeds only the outputs of its own group: with 2 inputs and 3 outputs
                // to a group, channel 3 adds to outputs 3 to 5.
                for (size_t o = 0; o < groupOutputs; ++o)
                    output.At(i[0], y, x, c / groupInputs * groupOutputs + o) +=
                        input.At(i[0], i[1], i[2], c) * weights.At(i[3], i[4], c, o);
            }
        });
    return output;
}

// Ignores the input's shape and cuts its values into rows: {2, 3, 4} with an input size of 12
// gives 2 rows. The size should divide the element count, as the division drops a remainder.
Tensor FullyConnect(const Tensor& input, const Tensor& weights, const Tensor& bias)
{
    const size_t size = weights.dims[1];
    return test::Generate({input.values.size() / size, weights.dims[0]}, [&](const Dims& i) {
        double sum = bias.values.empty() ? 0.0 : bias.values.at(i[1]);
        for (size_t k = 0; k < size; ++k)
            sum += input.values.at(i[0] * size + k) * weights.values.at(i[1] * size + k);
        return sum;
    });
}

} // namespace reference
