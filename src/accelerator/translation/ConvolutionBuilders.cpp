// The convolutions. Their inputs are the data, the filter, the bias, then either a padding scheme or four paddings, the
// two strides, what is the operation's own, the activation and, in the newer forms, a layout flag and two dilations.
#include "accelerator/translation/Builder.h"

namespace mvx::velto::gpu {
namespace {

constexpr int kPaddingIndex = 3;
// Negative on purpose of the test in convCommon: a start below 1 means that there is no flag to
// check and both dilations stay 1.
constexpr int kNoLayoutFlag = -1;
constexpr const char* kCommonCondition = "std::get<0>(params)";

// The strides start at input 7 after four explicit paddings, and at input 4 after a padding
// scheme.
constexpr int StrideIndex(bool explicitPadding)
{
    return kPaddingIndex + (explicitPadding ? 4 : 1);
}

// Works out where the inputs lie from their number and, in one ambiguous case, a type. For a plain
// convolution, 7 inputs put the strides at 4 and 5 and the activation at 6, while 13 put them at
// 7, 8 and 9, with the layout flag at 10 and the dilations at 11 and 12.
struct Form {
    // `ownInputs` is the number of inputs between the strides and the activation.
    Form(const PseudoOperation& op, int ownInputs)
    {
        // The old explicit form is as long as the implicit one with dilations, whose layout flag gives it away.
        const int count = op.inputCount() - ownInputs;
        // Taking off the operation's own inputs lets one set of counts serve both plain and
        // depthwise convolutions. At index 7 + ownInputs the old explicit form still has a stride,
        // an INT32, where the implicit form has its layout flag. The count is tested first, so the
        // type is read just when that input exists.
        const bool oldExplicit = count == 10 && op.inputType(7 + ownInputs) == OperandType::INT32;
        oldInterface = count == 7 || oldExplicit;
        explicitPadding = count > 10 || oldExplicit;
        ownIndex = StrideIndex(explicitPadding) + 2;
        activationIndex = ownIndex + ownInputs;
        layoutIndex = oldInterface ? kNoLayoutFlag : activationIndex + 1;
    }

    bool oldInterface;
    bool explicitPadding;
    int ownIndex;
    int activationIndex;
    int layoutIndex;
};

// The number of input cells that a dilated filter spans.
int32_t DilatedSize(size_t size, int32_t dilation)
{
    // The lower bound comes before the cast to size_t, where a negative dilation would turn into a
    // huge number. A filter of 3 cells with dilation 2 spans (3 - 1) * 2 + 1 = 5 cells.
    REQUIRE(dilation >= 1 && dilation <= kMaxWindowParam);
    const size_t dilatedSize = (size - 1) * static_cast<size_t>(dilation) + 1;
    REQUIRE(dilatedSize <= kMaxWindowParam);
    return static_cast<int32_t>(dilatedSize);
}

} // namespace

// Reads what the convolution builders share. The filter is permuted to HWIO first, so extents 0
// and 1 are its height and width, 2 its input depth and 3 its output depth. The group count is
// left for the caller to set. A refusal raised in here comes back as an empty result, which the
// caller must test before use.
std::optional<GraphTranslation::ConvParams> GraphTranslation::convCommon(PseudoOperation& op, bool explicitPadding,
                                                                         int dilationStart, Permute permute)
try {
    DEBUG_LOG(VELTO_GPU, DEBUG1, "In convCommon");
    REQUIRE(op.checkStaticInputs(1,-1));
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Checked static inputs");

    SpanPtr weights = op.getTensorParam(1, m_SupportCheck, permute);
    REQUIRE(weights.get() != nullptr);
    SpanPtr bias = op.getTensorParam(2, m_SupportCheck, Permute::None);
    REQUIRE(bias.get() != nullptr);
    op.expectSameType({0, 1, 2});
    // One bias value for each output channel.
    REQUIRE(bias->size() == weights->extent(3));
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Got weight and bias succesfully");

    int32_t dilationX = 1;
    int32_t dilationY = 1;
    // `dilationStart` is the index of the layout flag itself, and the dilations follow it, the
    // horizontal one first. Either counts as 1 if the input is left out.
    if (dilationStart >= 1) {
        dilationX = op.getIntParam(dilationStart + 1, 1);
        dilationY = op.getIntParam(dilationStart + 2, 1);
    }

    DlSystem::ConvParms parms;
    parms.stride = op.getIntParam(StrideIndex(explicitPadding));
    parms.stride_y = op.getIntParam(StrideIndex(explicitPadding) + 1);
    // The vertical stride is passed before the horizontal one, the reverse of their order among
    // the inputs. Height (extent 0) must stay paired with dilationY and width (extent 1) with
    // dilationX.
    const PaddingParams padParams =
        op.getPaddingParams(0, kPaddingIndex, parms.stride_y, parms.stride, DilatedSize(weights->extent(0), dilationY),
                            DilatedSize(weights->extent(1), dilationX), explicitPadding);
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Got pad params succesfully");
    REQUIRE(padParams.errorCode == ErrorCode::NO_ERROR);
    // A set flag is refused because the builders read the data's shape as NHWC, with the channels
    // at index 3.
    if (dilationStart >= 1)
        REQUIRE(!op.getBoolParam(dilationStart));

    parms.output_depth = static_cast<uint32_t>(weights->extent(3));
    parms.kernel_size = static_cast<int32_t>(weights->extent(1));
    parms.kernel_size_y = static_cast<int32_t>(weights->extent(0));
    parms.padding = padParams.padX;
    parms.padding_y = padParams.padY;
    parms.padding_strategy = padParams.strategy;
    parms.dilation_x = static_cast<uint32_t>(dilationX);
    parms.dilation_y = static_cast<uint32_t>(dilationY);
    return ConvParams{parms, std::move(weights), std::move(bias)};
} catch (const Refusal&) {
    return std::nullopt;
}

OSL GraphTranslation::appendConvolution(PseudoOperation& op, NetworkDescriptor& net, const char* prefix,
                                        const ConvParams& params, int activationIndex)
{
    // Each group sees its own share of the input channels: 2 groups with a filter depth of 8 need
    // 16 channels. `groups` must therefore have its final value before this call.
    REQUIRE(op.inputShape(0, 4)[3] == params.weights->extent(2) * params.parms.groups);
    op.expectOutput(WindowOutputShape(op, params.parms, params.parms.output_depth));
    return appendActivated(makeLayer<Layers::Convolutional>(op, prefix, params.parms, params.weights, params.bias), net,
                           op, activationIndex);
}

OSL GraphTranslation::conv(PseudoOperation& op, NetworkDescriptor& net)
{
    const Form form(op, 0);
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Conv operation has %d inputs, oldInterface %d, explicitPadding %d", op.inputCount(),
              form.oldInterface, form.explicitPadding);
    // The layout index doubles as the start of the dilations, and is kNoLayoutFlag for the old
    // forms.
    const auto params = convCommon(op, form.explicitPadding, form.layoutIndex, Permute::OhwiToHwio);
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Got params without crashing, success: %d", params.has_value());
    Require(params.has_value(), kCommonCondition);
    return appendConvolution(op, net, "conv", *params, form.activationIndex);
}

OSL GraphTranslation::depthwiseConv(PseudoOperation& op, NetworkDescriptor& net)
{
    const Form form(op, 1);
    const Dims& inputShape = op.inputShape(0, 4);
    // The multiplier sits between the strides and the activation, at input 6 with a padding scheme
    // and at input 9 with explicit paddings.
    const int32_t channelMultiplier = op.getIntParam(form.ownIndex);
    REQUIRE(channelMultiplier == 1 || inputShape[3] == 1);

    auto params = convCommon(op, form.explicitPadding, form.layoutIndex, Permute::DepthwiseToHwio);
    Require(params.has_value(), kCommonCondition);
    // The filter's last axis holds every output channel: 32 input channels with multiplier 1 need
    // 32, and a single channel with multiplier 8 needs 8.
    REQUIRE(params->parms.output_depth == inputShape[3] * channelMultiplier);
    // One group for each input channel. The permuted filter has an input depth of 1, so the depth
    // check in appendConvolution comes to 1 * channels.
    params->parms.groups = static_cast<uint32_t>(inputShape[3]);
    return appendConvolution(op, net, "depthwise_conv", *params, form.activationIndex);
}

OSL GraphTranslation::groupedConv(PseudoOperation& op, NetworkDescriptor& net)
{
    const bool explicitPadding = op.inputCount() >= 12;
    const int groupsIndex = StrideIndex(explicitPadding) + 2;
    const int layoutIndex = groupsIndex + 2;
    // This form has a layout flag but no dilations after it, so the flag is checked here and
    // convCommon is told that there is none. The flag may be left out, hence the count is tested
    // before it is read. It sits at input 8 with a padding scheme and at 11 with explicit
    // paddings.
    REQUIRE(op.inputCount() <= layoutIndex || !op.getBoolParam(layoutIndex));

    auto params = convCommon(op, explicitPadding, kNoLayoutFlag, Permute::OhwiToHwio);
    Require(params.has_value(), kCommonCondition);
    const int32_t groups = op.getIntParam(groupsIndex);
    // Must come before the cast, which would turn a negative count into a huge unsigned one.
    REQUIRE(groups >= 1);
    params->parms.groups = static_cast<uint32_t>(groups);
    return appendConvolution(op, net, "grouped_conv", *params, groupsIndex + 1);
}

OSL GraphTranslation::transposeConv(PseudoOperation& op, NetworkDescriptor& net)
{
    // The implicit form gives an output shape in place of paddings, which the record cannot express.
    const bool explicitPadding = op.inputCount() >= 11;
    REQUIRE(explicitPadding);
    // Input 9, as the explicit form is the one form that gets this far. The layout flag is then
    // input 10, and the dilations, if given, are 11 and 12.
    const int activationIndex = StrideIndex(explicitPadding) + 2;

    const auto params = convCommon(op, explicitPadding, activationIndex + 1, Permute::OhwiToHwio);
    Require(params.has_value(), kCommonCondition);
    // The output size follows the deconvolution formulas rather than those of WindowOutputShape,
    // which is why this builder does not go through appendConvolution.
    const Dims& input = op.inputShape(0, 4);
    const int64_t height = params->parms.CalcOutputHeightDeconv(static_cast<int>(input[1]));
    const int64_t width = params->parms.CalcOutputWidthDeconv(static_cast<int>(input[2]));
    op.expectOutput({input[0], static_cast<size_t>(height), static_cast<size_t>(width), params->parms.output_depth});
    return appendActivated(makeLayer<Layers::Deconvolution>(op, "conv", params->parms, params->weights, params->bias),
                           net, op, activationIndex);
}

} // namespace mvx::velto::gpu
