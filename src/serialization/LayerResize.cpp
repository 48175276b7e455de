// The output shapes of each layer type for new input shapes. Every rule makes all its checks before it stores
// anything, and a type without a rule refuses.
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"
#include "serialization/VisitRecord.h"

#include <algorithm>
#include <string_view>
#include <tuple>

namespace DlSystem::LayerDescriptor {
namespace {

using Inputs = std::vector<Dims>;

constexpr ErrorCode kMismatch = ErrorCode::ValueMismatch;

// What messages call a layer's type.
std::string_view Title(const Descriptor& layer)
{
    constexpr std::pair<std::string_view, std::string_view> kTitles[] = {
        {"BboxTransform", "Bbox Transform"},
        {"BoxDecoder", "Box Decoder"},
        {"Convolutional", "Convolution"},
        {"ElementwiseBinaryOp", "Elementwise"},
        {"ElementwiseUnaryOp", "Elementwise"},
        {"MultiClassNms", "Multi Class Nms"},
        {"SsdDetectionOutput", "SSD Detection Output"},
        {"StridedSlice", "Strided Slice"},
    };
    for (const auto& [type, title] : kTitles) {
        if (type == layer.GetType())
            return title;
    }
    return layer.GetType();
}

// The pieces bring their own leading space or colon, as they follow the layer's name directly.
// Being noreturn, it lets callers use a checked value straight after the call.
template <typename... Pieces>
[[noreturn]] void Refuse(ErrorSite site, const Descriptor& layer, const Pieces&... pieces)
{
    Raise(site, Title(layer), " layer ", layer.GetName(), pieces...);
}

[[noreturn]] void RefuseAnyChange(const Descriptor& layer)
{
    Raise(ErrorCode::ConfigResizeNotSupported, Title(layer), " layer name ", layer.GetName());
}

// Checks the index before it reads the rank, and returns a reference into the given list, good
// only while that list stays unchanged. With minRank 0 an empty shape passes, so callers that use
// front() or back() ask for more.
const Dims& ShapeAt(const Descriptor& layer, const std::vector<Dims>& shapes, const char* role, size_t index,
                    size_t minRank)
{
    if (index >= shapes.size())
        Refuse(kMismatch, layer, " has no ", role, " ", index, ".");
    if (shapes[index].size() < minRank)
        Refuse(kMismatch, layer, " needs ", role, " ", index, " to be of rank ", minRank, " or more.");
    return shapes[index];
}

const Dims& InputAt(const Descriptor& layer, const Inputs& inputs, size_t index, size_t minRank = 0)
{
    return ShapeAt(layer, inputs, "input", index, minRank);
}

const Dims& OutputAt(const Descriptor& layer, size_t index, size_t minRank = 0)
{
    return ShapeAt(layer, layer.GetOutputDims(), "output", index, minRank);
}

// The output is looked up just for its check, so that a layer without outputs is refused before
// the store. Other outputs are left alone.
void SetFirstOutput(Descriptor& layer, Dims dims)
{
    OutputAt(layer, 0);
    layer.SetOutputDim(0, std::move(dims));
}

void RequireSomeInput(const Descriptor& layer, const Inputs& inputs)
{
    if (inputs.empty())
        Refuse(kMismatch, layer, " has incorrectly defined inputs.");
}

void RequireOutputs(const Descriptor& layer, size_t count)
{
    if (layer.GetOutputDims().size() != count)
        Refuse(kMismatch, layer, " has incorrectly defined multiple outputs.");
}

// Returns the first input.
const Dims& RequireCounts(const Descriptor& layer, const Inputs& inputs, size_t inputCount = 1, size_t outputCount = 1)
{
    // inputCount must be at least 1, since the first input is returned with no check but this one.
    if (inputs.size() != inputCount)
        Refuse(kMismatch, layer, " has incorrectly defined multiple inputs.");
    RequireOutputs(layer, outputCount);
    return inputs[0];
}

void RequireOneInput(const Descriptor& layer, const Inputs& inputs)
{
    if (inputs.size() != 1)
        Refuse(kMismatch, layer, " expected exactly 1 input, got ", inputs.size());
}

void RequireInputPerOutput(const Descriptor& layer, const Inputs& inputs)
{
    if (inputs.size() != layer.GetOutputDims().size())
        Refuse(kMismatch, layer, " input counts ", inputs.size(), " !=  output counts ", layer.GetOutputDims().size());
}

void RequireAxes(const Descriptor& layer, const std::vector<size_t>& axes, const Dims& input)
{
    for (const size_t axis : axes) {
        if (axis >= input.size())
            Refuse(kMismatch, layer, " axis ", axis, " is out-of-range for input with rank ", input.size(), ".");
    }
}

const Span& RequireBlob(const Descriptor& layer, const SpanPtr& blob)
{
    if (!blob)
        Refuse(kMismatch, layer, " is missing a blob.");
    return *blob;
}

// Window sizes are worked out with a sign, and a window larger than its input can give, say, -2.
// The cast would turn that into a huge size, so it is refused first.
size_t NonNegative(const Descriptor& layer, int64_t size)
{
    if (size < 0)
        Refuse(kMismatch, layer, " resize causes a negative output size.");
    return static_cast<size_t>(size);
}

// The fallback, picked when no rule below fits the layer's type. Where one does, it is the better
// match, because this one needs a conversion to the base class.
void Resize(Descriptor& layer, const Inputs& /*inputs*/)
{
    RefuseAnyChange(layer);
}

// Layers whose outputs are shaped as their inputs.

template <typename Layer, typename... Types>
using IfAnyOf = std::enable_if_t<(std::is_same_v<Layer, Types> || ...), bool>;

// IfAnyOf compares exact types, so a class derived from one of these would not match. A type may
// stand in one such list only, or the call would be ambiguous.
template <typename Layer, IfAnyOf<Layer, Dropout, Neuron, Prelu, SoftMax> = true>
void Resize(Layer& layer, const Inputs& inputs)
{
    RequireSomeInput(layer, inputs);
    layer.SetOutputDims(inputs);
}

template <typename Layer, IfAnyOf<Layer, CMRN, Correlation, LRN> = true>
void Resize(Layer& layer, const Inputs& inputs)
{
    RequireInputPerOutput(layer, inputs);
    layer.SetOutputDims(inputs);
}

template <typename Layer, IfAnyOf<Layer, BatchNorm, ChannelShuffle, Input> = true>
void Resize(Layer& layer, const Inputs& inputs)
{
    RequireInputPerOutput(layer, inputs);
    for (size_t i = 0; i < inputs.size(); ++i) {
        // With a stored output of {1, 224, 224, 3}, an input of {1, 320, 320, 3} is accepted and
        // {1, 224, 224, 4} refused. Rank 1 is asked for so that back() has something to read.
        const size_t channels = InputAt(layer, inputs, i, 1).back();
        const size_t outputChannels = OutputAt(layer, i, 1).back();
        if (channels != outputChannels)
            Refuse(kMismatch, layer, " input channels ", channels, " != output channels ", outputChannels);
    }
    layer.SetOutputDims(inputs);
}

template <typename Layer, IfAnyOf<Layer, Cast, ElementwiseUnaryOp> = true>
void Resize(Layer& layer, const Inputs& inputs)
{
    SetFirstOutput(layer, RequireCounts(layer, inputs));
}

void Resize(L2Norm& layer, const Inputs& inputs)
{
    RequireOneInput(layer, inputs);
    layer.SetOutputDims(inputs);
}

void Resize(ElementwiseOp& layer, const Inputs& inputs)
{
    RequireSomeInput(layer, inputs);
    const Dims& first = inputs[0];
    for (const Dims& input : inputs) {
        // The ranks have to agree before std::mismatch runs, as it is given no end for the second
        // range. Nothing is broadcast here: {2, 3} followed by {1, 3} is refused with "1 != 2".
        if (input.size() != first.size())
            Refuse(kMismatch, layer, " has inputs of different dimensions. input rank mismatch(", first.size(),
                   " != ", input.size(), ")");
        if (const auto [own, wanted] = std::mismatch(input.begin(), input.end(), first.begin()); own != input.end())
            Refuse(kMismatch, layer, " has inputs of different dimensions. input dims mismatch(", *own, " != ", *wanted,
                   ")");
    }
    SetFirstOutput(layer, first);
}

void Resize(ElementwiseBinaryOp& layer, const Inputs& inputs)
{
    if (inputs.size() != 2)
        Refuse(kMismatch, layer, " must have 2 inputs, have ", inputs.size());
    SetFirstOutput(layer, BroadcastShape(inputs[0], inputs[1]));
}

void Resize(Scale& layer, const Inputs& inputs)
{
    const Dims& input = InputAt(layer, inputs, 0);
    const size_t outputRank = OutputAt(layer, 0).size();
    if (input.size() != outputRank)
        Refuse(kMismatch, layer, " input dimension counts ", input.size(), " !=  output dimension counts ", outputRank);

    const Dims& scales = layer.weights ? layer.weights->extent() : InputAt(layer, inputs, 1);
    if (input.size() < scales.size())
        Refuse(kMismatch, layer, " input dimension counts ", input.size(), " <  scales dimension counts ",
               scales.size());
    // The scales line up with the input's last dimensions: for an input of {1, 8, 8, 16}, scales
    // of {16} or {8, 16} fit and {8} does not. The rank test above makes sure there are enough
    // dimensions to compare.
    if (NativeDims(input, scales.size()) != scales)
        Refuse(kMismatch, layer, " input dim ", DimString(input), " != scale dim ", DimString(scales));
    SetFirstOutput(layer, input);
}

// The dimensions before those that hold the value may change freely.
void Resize(Const& layer, const Inputs& inputs)
{
    const Dims& input = InputAt(layer, inputs, 0);
    const size_t size = DimSize(RequireBlob(layer, layer.value).extent());
    // The stored output shows how many trailing dimensions hold the value. With 12 elements and an
    // output of {2, 3, 4} these are the last two, so {5, 3, 4} is accepted and {2, 3, 5} refused.
    if (NativeSize(input, FindNumNativeDims(OutputAt(layer, 0, 1), size)) != size)
        Raise(kMismatch, "Layer ", layer.GetName(), "  value size = ", size, " does not match  input dimensions.");
    SetFirstOutput(layer, input);
}

// Layers that slide a window over height and width.

struct Image {
    int height;
    int width;
    size_t channels;
};

// The only input of a layer with one output.
Image WindowInput(const Descriptor& layer, const Inputs& inputs, int32_t strideX, int32_t strideY)
{
    RequireCounts(layer, inputs);
    // Dimensions before height, width and channels are dropped here; SetWindowOutput takes them
    // from the input again.
    const Dims input = NativeDims(InputAt(layer, inputs, 0, 3), 3);
    OutputAt(layer, 0, 3);
    if (strideX < 1 || strideY < 1)
        Refuse(kMismatch, layer, " needs strides of 1 or more.");
    // Height and width are narrowed to int below, which a size such as 3000000000 would not
    // survive. The channel count is not narrowed.
    if (std::max(input[0], input[1]) > INT32_MAX)
        Refuse(kMismatch, layer, " input ", DimString(inputs[0]), " is too large.");
    return {static_cast<int>(input[0]), static_cast<int>(input[1]), input[2]};
}

void SetWindowOutput(Descriptor& layer, const Inputs& inputs, int64_t height, int64_t width, size_t channels)
{
    // The last three dimensions are replaced and those before them kept: an input of {2, 224, 224,
    // 3} with 112, 112 and 64 gives {2, 112, 112, 64}.
    SetFirstOutput(layer, CombineDims(inputs[0], {NonNegative(layer, height), NonNegative(layer, width), channels}));
}

void RequireTrainedChannels(const Convolutional& layer, size_t channels)
{
    // An empty weight list is turned into a null blob, so that RequireBlob refuses both cases.
    // Dimension 2 of the blob is the number of input channels that a filter reads.
    if (channels != RequireBlob(layer, layer.weights.empty() ? nullptr : layer.weights[0]).extent(2))
        Refuse(kMismatch, layer,
               " input channels can't be changed as the weight blob is trained with that number of channels.");
}

void Resize(Convolutional& layer, const Inputs& inputs)
{
    ConvParms& parms = layer.parms;
    const Image input = WindowInput(layer, inputs, parms.stride, parms.GetStrideY());
    // A filter reads one group's share of the channels: 32 channels in 4 groups need weights for
    // 8. Zero groups give 0 channels instead of a division by zero.
    RequireTrainedChannels(layer, parms.groups == 0 ? 0 : input.channels / parms.groups);
    SetWindowOutput(layer, inputs, static_cast<int64_t>(parms.CalcOutputHeight(input.height)),
                    static_cast<int64_t>(parms.CalcOutputWidth(input.width)), layer.GetOutputDim(0).back());
    // Stored only once the output shape is accepted, so that a refusal above leaves the old
    // padding. The arguments go width first, unlike the members of Image.
    std::tie(parms.padding, parms.padding_y) = parms.CalcPaddingSize(input.width, input.height);
}

void Resize(Deconvolution& layer, const Inputs& inputs)
{
    const ConvParms& parms = layer.parms;
    const Image input = WindowInput(layer, inputs, parms.stride, parms.GetStrideY());
    RequireTrainedChannels(layer, input.channels);
    SetWindowOutput(layer, inputs, parms.CalcOutputHeightDeconv(input.height), parms.CalcOutputWidthDeconv(input.width),
                    layer.GetOutputDim(0).back());
}

void Resize(Pooling& layer, const Inputs& inputs)
{
    // A copy is changed, because the output size needs the new padding, which must not reach the
    // layer if that size is refused.
    PoolingParms parms = layer.parms;
    const Image input = WindowInput(layer, inputs, parms.stride_x, parms.stride_y);
    DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Pooling no. of input channels %zu and no. of output channels %zu", input.channels,
              layer.GetOutputDim(0).back());

    // The output size depends on the new padding.
    const auto [paddingX, paddingY] = parms.CalcPaddingSize(input.width, input.height);
    // Pooling keeps its padding negated, so a computed padding of 1 is stored as -1. Widening to
    // 64 bits first gives the negation a signed type with room for the result.
    parms.pad_x = static_cast<int32_t>(-int64_t{paddingX});
    parms.pad_y = static_cast<int32_t>(-int64_t{paddingY});
    SetWindowOutput(layer, inputs, parms.CalcOutputHeight(input.height), parms.CalcOutputWidth(input.width),
                    input.channels);
    layer.parms = parms;
}

void Resize(CrossCorrelation& layer, const Inputs& inputs)
{
    if (inputs.size() != 2)
        Refuse(kMismatch, layer, " needs 2 inputs.");
    const Dims& data = InputAt(layer, inputs, 0, 3);
    SetFirstOutput(layer, CrossCorrelation::CalcOutputDim(data, InputAt(layer, inputs, 1, 3)));
}

// Layers that reduce or select along axes.

// The output's dimensions but the last pass through from the input; each weight matrix takes all that follow them.
void Resize(FullyConnected& layer, const Inputs& inputs)
{
    // The stored output's rank decides how many dimensions pass through. With an output of {2, 10}
    // it is one: an input of {4, 3, 5} leaves 3 * 5 = 15 values, the weights have to be 10 by 15,
    // and the output becomes {4, 10}.
    Dims output = OutputAt(layer, 0, 1);
    const size_t leading = output.size() - 1;
    // An output of rank 1 has no dimension that could follow the input.
    if (leading == 0)
        RefuseAnyChange(layer);

    for (size_t i = 0; i < layer.weights.size(); ++i) {
        const Span& weights = RequireBlob(layer, layer.weights[i]);
        // Asking for this rank keeps the subtraction below from wrapping.
        const Dims& input = InputAt(layer, inputs, i, leading);
        const size_t size = DimSize(NativeDims(input, input.size() - leading));
        if (weights.extent(1) != size)
            Raise(ErrorCode::ModelParamCombinationInvalid, "Layer ", layer.GetName(),
                  ": mismatch between size of input #", i, " (", size, ") and width of weight matrix (",
                  weights.extent(1), ")");
        if (weights.extent(0) != output.back())
            Raise(ErrorCode::ModelParamCombinationInvalid, "Layer ", layer.GetName(),
                  ": mismatch between number of output features (", output.back(),
                  " and height of weight matrix for input #", i, " (", weights.extent(0), ")");
    }
    // The first input is checked again because a layer without weights skips the loop.
    std::copy_n(InputAt(layer, inputs, 0, leading).begin(), leading, output.begin());
    SetFirstOutput(layer, std::move(output));
}

void Resize(ArgMax& layer, const Inputs& inputs)
{
    const Dims& input = RequireCounts(layer, inputs);
    RequireAxes(layer, {layer.parms.axis}, input);
    SetFirstOutput(layer, layer.parms.CalcOutputDim(input));
}

template <typename Layer, IfAnyOf<Layer, Moments, Reduction> = true>
void Resize(Layer& layer, const Inputs& inputs)
{
    // Moments has two outputs of the same shape, Reduction a single one. The constant serves both
    // the count check and the stored list.
    constexpr size_t kOutputs = std::is_same_v<Layer, Moments> ? 2 : 1;
    const Dims& input = RequireCounts(layer, inputs, 1, kOutputs);
    RequireAxes(layer, layer.parms.axes, input);
    layer.SetOutputDims(std::vector<Dims>(kOutputs, layer.parms.CalcOutputDim(input)));
}

void Resize(Topk& layer, const Inputs& inputs)
{
    RequireOneInput(layer, inputs);
    // Makes sure that the second output exists before the first is stored; otherwise a layer with
    // a single output could end up half changed.
    OutputAt(layer, 1);
    const Dims output = layer.parms.CalcOutputDim(InputAt(layer, inputs, 0, 1));
    layer.SetOutputDim(0, output);
    layer.SetOutputDim(1, output);
}

void Resize(MaxY& layer, const Inputs& inputs)
{
    if (inputs.size() != 1 || layer.GetOutputDims().size() != 1)
        Refuse(kMismatch, layer, " has incorrectly defined inputs.");
    Dims output = InputAt(layer, inputs, 0, 3);
    AssignBackward(output, 2, 1);
    SetFirstOutput(layer, std::move(output));
}

// Each id selects a row of the table.
void Resize(Embedding& layer, const Inputs& inputs)
{
    constexpr size_t kMaxRankSum = 5;
    if (inputs.size() < 2)
        Refuse(kMismatch, layer, " has incorrectly defined multiple inputs.");
    if (layer.GetOutputDims().size() != 1)
        Refuse(kMismatch, layer, " has no output defined.");
    if (const size_t ranks = inputs[0].size() + inputs[1].size(); ranks == 0 || ranks > kMaxRankSum)
        Refuse(kMismatch, layer, ": expected ids rank + params rank <= 5.");
    // This is a gather along axis 0, with the ids as first input and the table as second: ids of
    // {7} and a table of {100, 64} give {7, 64}.
    SetFirstOutput(layer, GatherParms{0}.CalcOutputDim(InputAt(layer, inputs, 1, 1), inputs[0]));
}

void Resize(Gather& layer, const Inputs& inputs)
{
    if (inputs.size() != 2)
        Refuse(kMismatch, layer, " should have two inputs.");
    RequireOutputs(layer, 1);
    RequireAxes(layer, {layer.parms.axis}, inputs[0]);
    // The data come first and the indices second, the reverse of Embedding. The axis counts
    // dimensions of the data.
    SetFirstOutput(layer, layer.parms.CalcOutputDim(inputs[0], inputs[1]));
}

// Layers that move or resample data.

void Resize(Concat& layer, const Inputs& inputs)
{
    if (layer.GetOutputDims().size() != 1)
        Refuse(kMismatch, layer, " has no output defined.");
    if (inputs.empty())
        Raise(kMismatch, "No input to concat layer ", layer.GetName(), " is specified.");
    if (layer.axis >= inputs[0].size())
        Raise(kMismatch, "Inputs to concat layer ", layer.GetName(), " are not specified.");

    // Sizes add up along the axis, and the other dimensions are the first input's: on axis 3, {1,
    // 8, 8, 16} and {1, 8, 8, 32} give {1, 8, 8, 48}. Summing in a copy leaves the stored shape
    // alone if a later input is refused.
    Dims output = inputs[0];
    for (size_t i = 1; i < inputs.size(); ++i) {
        if (layer.axis >= inputs[i].size())
            Refuse(ErrorCode::SizeMismatch, layer, ": axis (", layer.axis, ") is greater than rank of input (",
                   inputs[i].size(), ")");
        output[layer.axis] += inputs[i][layer.axis];
    }
    SetFirstOutput(layer, std::move(output));
}

void Resize(Permute& layer, const Inputs& inputs)
{
    SetFirstOutput(layer, layer.parms.CalcOutputDim(RequireCounts(layer, inputs)));
}

void Resize(StridedSlice& layer, const Inputs& inputs)
{
    const StridedSliceParms& parms = layer.parms;
    const Dims& input = RequireCounts(layer, inputs);
    if (parms.strides.size() != input.size())
        Refuse(kMismatch, layer, " input rank does not match strides tensor.");
    // The loop below reads begin and end at each input dimension, so neither may be shorter than
    // the rank; longer ones pass.
    if (parms.begin.size() < input.size() || parms.end.size() < input.size())
        Refuse(kMismatch, layer, " input rank does not match begin and end tensors.");

    for (size_t i = 0; i < input.size(); ++i) {
        const auto size = static_cast<int64_t>(input[i]);
        // The begin index names an element, while the end index may lie one past the last: for a
        // size of 10, a begin of 9 and an end of 10 are accepted, but not a begin of 10.
        if (parms.begin[i] >= size)
            Refuse(kMismatch, layer, " resize causes begin index at position ", i, " to be out-of-range");
        if (parms.end[i] > size)
            Refuse(kMismatch, layer, " resize causes end index at position ", i, " to be out-of-range");
    }
    Dims output = parms.CalcOutputDim(input);
    // A negative count held in an unsigned size looks huge. Casting it back brings out the sign,
    // and NonNegative is called for that check alone, so its result is dropped.
    for (const size_t count : output)
        NonNegative(layer, static_cast<int64_t>(count));
    SetFirstOutput(layer, std::move(output));
}

void Resize(Pad& layer, const Inputs& inputs)
{
    const Dims& input = RequireCounts(layer, inputs);
    if (input.size() != layer.parms.paddings.size())
        Refuse(kMismatch, layer, " input rank does not match padding tensor.");
    SetFirstOutput(layer, layer.parms.CalcOutputDim(input));
}

void Resize(Scaling& layer, const Inputs& inputs)
{
    const Dims& input = InputAt(layer, inputs, 0, 3);
    // Without both factors the output keeps its stored height and width, and the rest of its shape
    // follows the input.
    if (layer.parms.scale_h != 0 && layer.parms.scale_w != 0) {
        SetFirstOutput(layer, layer.parms.CalcOutputDim(input));
        return;
    }
    DEBUG_LOG(DNN_RUNTIME, INFO, "Scaling layer output dimensions are not affected by resizing.");
    const Dims output = NativeDims(OutputAt(layer, 0, 3), 3);
    // An input of {2, 50, 60, 3} with a stored output of {1, 100, 100, 3} gives {2, 100, 100, 3}.
    SetFirstOutput(layer, CombineDims(input, {output[0], output[1], input.back()}));
}

// Detection layers.

// Its outputs do not depend on the size of its inputs.
void Resize(GenerateProposals& /*layer*/, const Inputs& /*inputs*/) {}

void Resize(RoiAlign& layer, const Inputs& inputs)
{
    const size_t depth = InputAt(layer, inputs, 0, 3).back();
    const size_t regions = InputAt(layer, inputs, 1, 1).front();
    const RoiAlignParms& parms = layer.parms;
    const ImplodeBatchParms& tiles = layer.implode_parms;
    // Neighbouring tiles have a gap between them, with none at the ends: 3 tiles of 14 with a gap
    // of 1 take 3 * 14 + 2 * 1 = 44.
    const auto tiled = [](size_t count, size_t size, size_t gap) { return count * size + (count - 1) * gap; };

    // The batch indices of an imploding layer keep their shape.
    std::vector<Dims> outputs = layer.GetOutputDims();
    outputs.resize(layer.implode_batch ? 2 : 1);
    // Imploding lays the regions out as tiles of one image, so this shape has no region dimension
    // and follows the tile counts instead.
    outputs[0] = layer.implode_batch ? Dims{tiled(tiles.tiled_h, parms.pooled_h, tiles.pad_h),
                                            tiled(tiles.tiled_w, parms.pooled_w, tiles.pad_w), depth}
                                     : Dims{regions, parms.pooled_h, parms.pooled_w, depth};
    layer.SetOutputDims(std::move(outputs));
}

void Resize(HeatmapMaxKeypoint& layer, const Inputs& inputs)
{
    if (inputs.size() != 2)
        Refuse(kMismatch, layer, ": requires exactly 2 inputs, got ", inputs.size());
    // The first input alone shapes the output; the second just has to be there.
    layer.SetOutputDims({HeatmapMaxKeypoint::CalcOutputDim(inputs[0])});
}

void Resize(ExtractGlimpse& layer, const Inputs& inputs)
{
    const Dims& images = RequireCounts(layer, inputs, 2);
    const Dims& offsets = inputs[1];
    if (images.size() != 4)
        Refuse(kMismatch, layer, " must take in a 4-dimensional input.");
    if (offsets.size() != 2)
        Refuse(kMismatch, layer, " must take as input offsets with rank of 2, instead received offsets with rank of ",
               offsets.size());
    // Each image has one pair of offsets, so 4 images need {4, 2}. The ranks are checked first
    // because this test and its message index into both shapes.
    if (offsets != Dims{images[0], 2})
        Refuse(kMismatch, layer, " received offsets dimensions of [", offsets[0], ", ", offsets[1],
               "], expected dimensions is [", images[0], ", 2].");
    SetFirstOutput(layer, layer.parms.CalcOutputDim(images));
}

// There is one transform for all images, or one for each.
void Resize(ImageProjectiveTransform& layer, const Inputs& inputs)
{
    constexpr size_t kCoefficients = 8;
    if (inputs.size() != 2)
        Refuse(kMismatch, layer, " must have two inputs.");
    RequireOutputs(layer, 1);

    const Dims& images = inputs[0];
    const Dims& transforms = inputs[1];
    if (images.size() < 2 || images.size() > 4)
        Refuse(kMismatch, layer, " must have first input with of rank 4 or 3 or 2.");
    if (transforms.empty() || transforms.size() > 2)
        Refuse(kMismatch, layer, " must have second input with of rank 2 or 1.");
    // For images of {4, 64, 64, 3} the transforms may be {8} or {4, 8}. The braces list
    // dimensions, so the first form is a single dimension of 8.
    if (transforms != Dims{kCoefficients} && transforms != Dims{images[0], kCoefficients})
        Refuse(kMismatch, layer, " must have second input with smallest dimension of 8.");
    SetFirstOutput(layer, images);
}

} // namespace

void Descriptor::Resize(const std::vector<Dims>& inputDims)
{
    // VisitRecord hands over the record as its concrete type, so the overload is chosen at compile
    // time. A bare Resize would find this member function instead, hence the prefix. A qualified
    // name finds only what is declared before it, so new rules have to stand above this point.
    Serialization::VisitRecord(*this, [&](auto& layer) { LayerDescriptor::Resize(layer, inputDims); });
}

} // namespace DlSystem::LayerDescriptor
