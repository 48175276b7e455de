/*
 * Checks how an input layer turns host frames of several color layouts into three-channel tensors,
 * and how a constant layer fills its shape. AddImageInput declares the layer, hands over the
 * frames and sets the color spaces on the layer's record, all of which must happen before the
 * network is built. The expected tensors are worked out index by index from the same frames, and
 * the refusal cases stop at Build.
 */
#include "support/LayerFixture.h"

#include <algorithm>
#include <cmath>

namespace test {
namespace {

using DlSystem::InputParams::ColorSpace;

// Rounds down so that the frames hold whole numbers, as image bytes do.
Tensor Bytes(const Dims& dims)
{
    return Map(Random(dims, 3, 0, 255), [](double v) { return std::floor(v); });
}

// An input layer "image" of shape `dims` that the host feeds with `frames`.
void AddImageInput(Network& net, const Dims& dims, const Tensor& frames, ColorSpace from, ColorSpace to)
{
    // The layer is declared with its output shape, while the frames keep the host's own: {1, 3, 5,
    // 4} with alpha feeds a layer of {1, 3, 5, 3}.
    net.Input("image", Tensor(dims));
    net.SetValues("image", frames);
    auto& record = dynamic_cast<Input&>(*net.Records().GetLayer("image"));
    record.input_color_space = from;
    record.output_color_space = to;
}

TEST(InputLayer, DropsAlpha)
{
    const Tensor frame = Bytes({1, 3, 5, 4});
    for (const ColorSpace from : {ColorSpace::Argb32, ColorSpace::Rgba}) {
        for (const ColorSpace to : {ColorSpace::Rgb, ColorSpace::Bgr}) {
            Network net(to == ColorSpace::Rgb ? Mode::Float : Mode::Half);
            AddImageInput(net, {1, 3, 5, 3}, frame, from, to);
            // ARGB has alpha first, so its colors start at channel 1. For BGR the offset counts
            // down from 2: output channel 0 reads 1 + 2 = 3, which is blue.
            const size_t red = from == ColorSpace::Argb32 ? 1 : 0;
            EXPECT_TRUE(net.GivesExactly("image", Generate({1, 3, 5, 3}, [&](const Dims& i) {
                                             return frame.At(0, i[1], i[2],
                                                             red + (to == ColorSpace::Bgr ? 2 - i[3] : i[3]));
                                         })));
        }
    }
}

TEST(InputLayer, ConvertsNv21)
{
    // Widths that are and are not multiples of 4; an odd height; a batch.
    for (const Dims& dims : {Dims{1, 4, 8, 3}, Dims{2, 4, 6, 3}, Dims{2, 5, 4, 3}}) {
        const size_t height = dims[1];
        const size_t width = dims[2];
        const Tensor frames = Bytes({dims[0], height * width * 3 / 2});
        const Tensor bgr = Generate(dims, [&](const Dims& i) {
            // The chroma rows follow the `height` luma rows, and each serves two image rows and
            // pairs of columns. The clamp matters for odd heights: with 5 rows of 4, row 4 would
            // want chroma row 2, whose last index 31 lies outside the 30 values of a frame, so it
            // reuses row 1.
            const size_t chroma = (height + std::min(i[1] / 2, height / 2 - 1)) * width + i[2] / 2 * 2;
            const double luma = frames.At({i[0], i[1] * width + i[2]});
            const double red = luma + 2 * (1 - 0.299) * (frames.At({i[0], chroma}) - 128);
            const double blue = luma + 2 * (1 - 0.114) * (frames.At({i[0], chroma + 1}) - 128);
            // Green is what remains of the luma after the shares of red and blue. It needs both of
            // them unclamped, so clamping comes last.
            const double color[] = {blue, (luma - 0.299 * red - 0.114 * blue) / 0.587, red};
            return std::clamp(color[i[3]], 0.0, 255.0);
        });
        for (const Mode mode : kFloatAndHalf) {
            Network net(mode);
            AddImageInput(net, dims, frames, ColorSpace::Nv21, ColorSpace::Bgr);
            EXPECT_TRUE(net.Gives("image", bgr));
        }
    }
}

TEST(InputLayer, Refusals)
{
    const struct {
        Dims dims;
        ColorSpace from;
        ColorSpace to;
        const char* text;
    } cases[] = {
        {{1, 4, 4, 3}, ColorSpace::Rgb, ColorSpace::Bgr, "Only ARGB32, RGBA, NV21 and RGB/BGR"},
        {{1, 4, 4, 3}, ColorSpace::Rgba, ColorSpace::Rgba, "supports output colorspace are"},
        {{1, 4, 7, 3}, ColorSpace::Nv21, ColorSpace::Bgr, "width should be in multiples of 2"},
        {{1, 1, 4, 3}, ColorSpace::Nv21, ColorSpace::Bgr, "height should be at least 2"},
        {{2, 4, 4, 3}, ColorSpace::Rgba, ColorSpace::Bgr, "one frame"},
        {{4, 3}, ColorSpace::Rgba, ColorSpace::Bgr, "Cannot convert the colors"},
        {{0, 4, 4, 3}, ColorSpace::Bgr, ColorSpace::Bgr, "is empty"},
    };
    for (const auto& c : cases) {
        Network net;
        // The frames stay empty because Build has to refuse before any values are read.
        AddImageInput(net, c.dims, {}, c.from, c.to);
        EXPECT_RAISES(net.Build("image"), ErrorCode::GpuLayerParamInvalid, c.text);
    }
}

TEST(ConstLayer, RepeatsItsValuesAndCanBeAnOutput)
{
    const Tensor row = Distinct({3});
    for (const Mode mode : kAllModes) {
        for (const Precision precision : {Precision::Float32, Precision::Float16}) {
            Network net(mode);
            net.Append(Const(net.NextId(), "c", {2, 3}, ToSpan(row, precision)));
            EXPECT_TRUE(net.GivesExactly("c", Generate({2, 3}, [&](const Dims& i) { return row.values[i[1]]; })));
        }
    }

    Network net;
    // Values are repeated whole: three fill the {2, 3} above twice, but do not divide the 4 of
    // this shape.
    net.Append(Const(net.NextId(), "c", {2, 2}, ToSpan(row)));
    EXPECT_RAISES(net.Build("c"), ErrorCode::GpuLayerParamInvalid, "3 values cannot fill 4");
}

} // namespace
} // namespace test
