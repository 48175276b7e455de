// Keys are listed in the order in which they are written. Stored networks depend on every key, type and default here.
#include "serialization/LayerFields.h"

#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"
#include "serialization/Codes.h"
#include "serialization/Fields.h"
#include "serialization/VisitRecord.h"

#include <limits>

namespace DlSystem::Serialization {
namespace {

using namespace LayerDescriptor;

constexpr ErrorCode kInvalid = ErrorCode::RkvLayerParamInvalid;
constexpr ErrorCode kUnknownShuffleType = UInt32ToEnum(314); // the error table has no text for it

// Decodes the low byte of a code that runs from 0 to `last`; any other raises with the text and its number.
template <typename Enum>
auto UpTo(Enum last, std::string text, ErrorSite site)
{
    // Callers pass the decoder on to Fields after this call has returned, so it owns its text. The
    // bound is inclusive: with a `last` of 3, code 3 is converted and 4 raises.
    return [last, text = std::move(text), site](uint8_t code) {
        if (code > ToCode(last))
            Raise(site, text, ToCode(code));
        return static_cast<Enum>(code);
    };
}

// Decodes a mode of which only 0 and 1 exist; any other means 0.
template <typename Mode>
Mode ZeroOrOne(int32_t code)
{
    return static_cast<Mode>(code == 1 ? 1 : 0);
}

// For a record that derives something from its first output.
const Dims& FirstOutput(const Descriptor& layer, size_t minRank)
{
    // The test for no outputs comes first because the second half reads output 0. A `minRank` of 0
    // only demands that an output exists.
    if (layer.GetOutputDims().empty() || layer.GetOutputDim(0).size() < minRank)
        Raise(kInvalid, layer.GetType(), " layer ", layer.GetName(), " needs an output of rank ", minRank, " or more.");
    return layer.GetOutputDim(0);
}

// What an absent "axis" stands for. Only reading one needs the output to have an axis.
size_t DefaultAxis(const Descriptor& layer, const Fields& fields)
{
    const size_t rank = layer.GetOutputDims().empty() ? 0 : layer.GetOutputDim(0).size();
    // An output of rank 4 gives 3, the last axis. Has works only while reading, hence the order of
    // the tests. When writing a record without outputs, 0 - 1 wraps to the largest size_t, which
    // no real axis equals, so SoftMax then writes its key.
    return (fields.Reading() && !fields.Has("axis") ? FirstOutput(layer, 1).size() : rank) - 1;
}

// Between a stored padding and the offset that pooling parameters hold. Unsigned, so that no value overflows.
uint32_t Negated(uint32_t value)
{
    // 1 becomes 4294967295, which is -1 as an int32_t, and negating that gives 1 again, so one
    // function serves both directions.
    return 0 - value;
}

// Only the function is stored; it reads back with its default parameters.
void TransferActivation(const char* key, ActivationFunction& activation, Fields& fields)
{
    fields.Code<int32_t>(key, activation.type, GetActFunc);
    // Rebuilding from the type drops the parameters the record held before, so the result depends
    // on the stored function alone. Writing must leave the record as it is.
    if (fields.Reading())
        activation = ActivationFunction(activation.type);
}

// `last` is a parameter because records that share an enumeration accept different parts of it:
// ElementwiseOp stops at Min, ElementwiseBinaryOp at Prelu.
template <typename Op>
void TransferOp(const Descriptor& layer, Op& op, Op last, Fields& fields)
{
    fields.Code("op", op, UpTo(last, "Elementwise Op layer " + layer.GetName() + "has unknown op type", kInvalid));
}

// CrossCorrelation, L2Norm, MaxY and Reshape have no keys of their own.
void Transfer(Descriptor& /*layer*/, Fields& /*fields*/) {}

// Layers with weights, and correlation.

void Transfer(WeightBias& layer, Fields& fields)
{
    // The keys are "weights_0", "weights_1" and so on. Reading appends from the current size of
    // the list, so the record must arrive with no weights.
    fields.NumberedBlobs("weights_", layer.weights);
    fields.OptionalBlob("bias", layer.bias);
}

void Transfer(BatchNorm& layer, Fields& fields)
{
    fields.Optional("compute_stats", layer.compute_stats, false);
    fields.Optional("mu_sigma", layer.mu_sigma, true);
    fields.Optional("across_spatial", layer.across_spatial, true);
    // The cast selects the WeightBias overload; without it the call would resolve to this same
    // function and recurse without end.
    Transfer(static_cast<WeightBias&>(layer), fields);
}

// Also of Deconvolution.
void Transfer(Convolutional& layer, Fields& fields)
{
    ConvParms& parms = layer.parms;
    fields.Required<uint32_t>("kernel_size", parms.kernel_size);
    // A vertical size below 1 is unset and not written: sizes 3 and 0 store only kernel_size and
    // read back as 3 and 3. The horizontal member is the fallback, so it must be transferred
    // first. The strides work the same way.
    fields.Optional<uint32_t>("kernel_size_y", parms.kernel_size_y, parms.kernel_size, parms.kernel_size_y >= 1);
    fields.Required<uint32_t>("stride", parms.stride);
    fields.Optional<uint32_t>("stride_y", parms.stride_y, parms.stride, parms.stride_y >= 1);
    fields.Required<uint32_t>("padding", parms.padding);
    // Zero is a real padding, so only a negative value counts as unset: 1 and 0 store both keys, 1
    // and -1 just the first.
    fields.Optional<uint32_t>("padding_y", parms.padding_y, parms.padding, parms.padding_y >= 0);
    fields.Code<int32_t>("padding_mode", parms.padding_mode, GetPaddingType);
    fields.OptionalCode("padding_strategy", parms.padding_strategy, GetPaddingSizeStrategy);
    fields.Optional("groups", parms.groups, 1);
    fields.Optional("dilation_x", parms.dilation_x, 1);
    fields.Optional("dilation_y", parms.dilation_y, 1);
    Transfer(static_cast<WeightBias&>(layer), fields);
    // The depth has no key. It is the last dimension of the first output, so the output dims must
    // be set before the fields are read; an output of 1x10x10x32 gives 32.
    if (fields.Reading())
        parms.output_depth = static_cast<uint32_t>(FirstOutput(layer, 3).back());
}

void Transfer(FullyConnected& layer, Fields& fields)
{
    // Zero must stay the fallback, since a network stored with axis 0 has no key for it.
    fields.Sparse("axis", layer.axis, 0);
    Transfer(static_cast<WeightBias&>(layer), fields);
}

void Transfer(Correlation& layer, Fields& fields)
{
    fields.Required("displacement", layer.displacement);
    fields.Required("shift", layer.shift);
    fields.Required("stride", layer.stride);
}

// Inputs, constants and element-wise layers.

InputParams::ColorSpace OutputColorSpace(uint8_t code)
{
    using InputParams::ColorSpace;
    const auto space = static_cast<ColorSpace>(code);
    // Rgb is tested by itself; the other spaces must lie between Bgr and Blob2d, both included.
    if (space != ColorSpace::Rgb && (space < ColorSpace::Bgr || space > ColorSpace::Blob2d))
        Raise(kInvalid, "Unsupported output ColorSpace: ", ToCode(code));
    return space;
}

Dims HostDims(const Input& layer)
{
    using InputParams::ColorSpace;
    // The four-component spaces combine the output dims with {4} and Nv21 with {1}, and need an
    // output of rank 1 or more. The remaining spaces take the output dims unchanged and need only
    // that an output exists.
    switch (layer.input_color_space) {
    case ColorSpace::Argb32:
    case ColorSpace::Rgba: return CombineDims(FirstOutput(layer, 1), {4});
    case ColorSpace::Nv21: return CombineDims(FirstOutput(layer, 1), {1});
    default: return FirstOutput(layer, 0);
    }
}

void Transfer(Input& layer, Fields& fields)
{
    fields.OptionalCode("input_color_space", layer.input_color_space,
                        UpTo(InputParams::ColorSpace::Blob2d, "Unsupported input ColorSpace: ", kInvalid));
    fields.OptionalCode("output_color_space", layer.output_color_space, OutputColorSpace);
    fields.OptionalCode("input_type", layer.input_type,
                        UpTo(InputParams::InputType::Opaque, "Unsupported InputParams::InputType: ", kInvalid));
    // The input dims are not stored. They depend on the input colour space, so its key has to be
    // read first.
    if (fields.Reading())
        layer.input_dims = HostDims(layer);
}

void Transfer(Const& layer, Fields& fields)
{
    fields.Blob("value", layer.value);
}

void Transfer(ElementwiseOp& layer, Fields& fields)
{
    TransferOp(layer, layer.op, OpType::Min, fields);
    fields.OptionalList("coeffs", layer.coeffs);
}

void Transfer(ElementwiseBinaryOp& layer, Fields& fields)
{
    TransferOp(layer, layer.op, OpType::Prelu, fields);
}

void Transfer(ElementwiseUnaryOp& layer, Fields& fields)
{
    TransferOp(layer, layer.op, UnaryOpType::Abs, fields);
}

void Transfer(Neuron& layer, Fields& fields)
{
    // Unlike the activations that go through TransferActivation, this one keeps its parameters.
    // They are written even when they are 0.
    fields.Code<int32_t>("type", layer.activation.type, GetActFunc);
    fields.Optional("a", layer.activation.a, 0.0F);
    fields.Optional("b", layer.activation.b, 0.0F);
    fields.Optional("min_clamp", layer.activation.min_clamp, 0.0F);
    fields.Optional("max_clamp", layer.activation.max_clamp, 0.0F);
}

void Transfer(Prelu& layer, Fields& fields)
{
    fields.Blob("biases", layer.biases);
}

void Transfer(Power& layer, Fields& fields)
{
    fields.Required("scale", layer.parms.scale);
    fields.Required("shift", layer.parms.shift);
    fields.Required("power", layer.parms.power);
}

void Transfer(Dropout& layer, Fields& fields)
{
    fields.Required("keep", layer.keep);
}

void Transfer(Cast& layer, Fields& fields)
{
    // The decoder looks at the low 16 bits and does not raise: whatever is neither Int32 nor
    // Float16 reads as Float32.
    fields.Code<uint32_t>("precision", layer.precision, [](uint16_t code) {
        const auto precision = static_cast<Precision>(code);
        return precision == Precision::Int32 || precision == Precision::Float16 ? precision : Precision::Float32;
    });
}

// Normalisation, pooling and reductions.

// Of CMRN and LRN.
void Transfer(ResponseNorm& layer, Fields& fields)
{
    fields.Required("size", layer.size);
    fields.Required("alpha", layer.alpha);
    fields.Required("beta", layer.beta);
    fields.Required("k", layer.k);
}

PoolingType GetPoolingType(int32_t code)
{
    // The cast to unsigned lets one comparison catch negative codes too: -1 becomes 4294967295 and
    // raises. The full 32 bits are compared, not just the low byte as in UpTo.
    if (static_cast<uint32_t>(code) > ToCode(PoolingType::L2))
        Raise(kInvalid, "Invalid pooling type : ", code);
    return static_cast<PoolingType>(code);
}

void Transfer(Pooling& layer, Fields& fields)
{
    PoolingParms& parms = layer.parms;
    // An unknown type is reported before any missing key.
    if (fields.Reading())
        fields.Code<int32_t>("type", parms.type, GetPoolingType);

    // The keys hold amounts and the members negated offsets, so the transfer goes through these
    // locals: a pad_x of -1 is written as 1, and a stored 1 is turned back into -1 at the end.
    uint32_t paddingX = Negated(parms.pad_x);
    uint32_t paddingY = Negated(parms.pad_y);
    fields.Required<uint32_t>("size_x", parms.size_x);
    fields.Optional<uint32_t>("size_y", parms.size_y, parms.size_x);
    fields.Required<uint32_t>("stride_x", parms.stride_x);
    fields.Optional<uint32_t>("stride_y", parms.stride_y, parms.stride_x);
    fields.Required("pad_x", paddingX);
    fields.Optional("pad_y", paddingY, paddingX);
    fields.OptionalCode("padding_size_strategy", parms.padding_size_strategy, GetPaddingSizeStrategy);
    // When writing, this is the only transfer of the type and gives the key its place in the
    // order; when reading, it repeats the decoding above with the same result.
    fields.Code<int32_t>("type", parms.type, GetPoolingType);
    fields.Optional("pool_region_include_padding", parms.pool_region_include_padding, false);
    if (fields.Reading()) {
        parms.pad_x = static_cast<int32_t>(Negated(paddingX));
        parms.pad_y = static_cast<int32_t>(Negated(paddingY));
    }
}

void Transfer(SoftMax& layer, Fields& fields)
{
    // The last axis is not stored: with an output of rank 4, axis 3 leaves the key out and axis 1
    // writes it. Reading without the key takes the axis from the output dims, which must already
    // be set.
    fields.Sparse("axis", layer.axis, DefaultAxis(layer, fields));
}

void Transfer(ArgMax& layer, Fields& fields)
{
    fields.Required("axis", layer.parms.axis);
    fields.Optional("keep_dims", layer.parms.keep_dims, false);
    // The operation is read without a decoder, so its range is checked afterwards. ArgMax is both
    // the fallback and the highest accepted value.
    fields.Sparse("op", layer.parms.op, ArgReductionOpType::ArgMax);
    if (fields.Reading() && layer.parms.op > ArgReductionOpType::ArgMax)
        Raise(kInvalid, "ArgMax layer ", layer.GetName(), " has unknown op type: ", ToCode(layer.parms.op));
}

void Transfer(Topk& layer, Fields& fields)
{
    fields.Required("ksize", layer.parms.k);
}

// Reduction and Moments share these keys, so a change here alters the stored form of both.
void TransferAxes(ReductionParms& parms, Fields& fields)
{
    fields.Required("axes", parms.axes);
    fields.Required("keep_dims", parms.keep_dims);
}

void Transfer(Reduction& layer, Fields& fields)
{
    TransferAxes(layer.parms, fields);
    fields.Code(
        "op", layer.op,
        UpTo(ReductionOpType::Max, "Reduction Op layer " + layer.GetName() + " has unknown op type: ", kInvalid));
}

void Transfer(Moments& layer, Fields& fields)
{
    TransferAxes(layer.parms, fields);
}

void Transfer(Embedding& layer, Fields& fields)
{
    // The strategy is a plain number. UpTo includes its bound, hence the count less one: a count
    // of 3 would accept 0 to 2. The type is spelled out because the subtraction does not yield a
    // uint8_t.
    fields.Code("strategy", layer.strategy,
                UpTo<uint8_t>(Embedding::kStrategyCount - 1,
                              "Embedding layer " + layer.GetName() + "has unknown strategy type", kInvalid));
}

// Layers that move, select, repeat or resample data.

void Transfer(Concat& layer, Fields& fields)
{
    fields.Required("axis", layer.axis);
}

void Transfer(Crop& layer, Fields& fields)
{
    fields.Required("offsets", layer.offsets);
}

void Transfer(Permute& layer, Fields& fields)
{
    fields.Required("order", layer.parms.order);
}

void Transfer(Slice& layer, Fields& fields)
{
    fields.Required("axis", layer.axis);
    fields.OptionalList("slice_points", layer.slice_points);
}

void Transfer(StridedSlice& layer, Fields& fields)
{
    fields.OptionalList("begin", layer.parms.begin);
    fields.OptionalList("end", layer.parms.end);
    fields.OptionalList("strides", layer.parms.strides);
    fields.Required("shrink_axis_mask", layer.parms.shrink_axis_mask);
}

void Transfer(Pad& layer, Fields& fields)
{
    // The pairs are stored as one flat list: (1, 2) and (0, 3) become 1, 2, 0, 3. Reading replaces
    // this list with the stored one.
    std::vector<size_t> amounts;
    for (const auto& [before, after] : layer.parms.paddings)
        amounts.insert(amounts.end(), {before, after});

    fields.Required("paddings", amounts);
    fields.Code<int32_t>("padding_type", layer.parms.padding_type, GetPaddingType);
    fields.Required("constant_values", layer.parms.constant_values);
    if (!fields.Reading())
        return;

    // An odd count leaves an amount without its partner, and the loop below would read past the
    // end. An empty list passes and gives no paddings. The loop appends, so the record must arrive
    // without any.
    if (amounts.size() % 2 != 0)
        Raise(kInvalid, "Pad layer ", layer.GetName(), " has an invalid padding array");
    for (size_t i = 0; i < amounts.size(); i += 2)
        layer.parms.paddings.emplace_back(amounts[i], amounts[i + 1]);
}

void Transfer(Tile& layer, Fields& fields)
{
    fields.Required("multiples", layer.parms.multiples);
}

void Transfer(Gather& layer, Fields& fields)
{
    fields.Optional("axis", layer.parms.axis, 0);
}

void Transfer(ChannelShuffle& layer, Fields& fields)
{
    fields.Optional("groups", layer.parms.groups, 0);
    // An absent type decodes as 0. A code past Grouped raises with an error code of its own
    // instead of kInvalid.
    fields.OptionalCode("type", layer.parms.type,
                        UpTo(ChannelShuffleParms::ShuffleType::Grouped,
                             "Constructing ChannelShuffle with unknown shuffle type : ", kUnknownShuffleType));
}

void Transfer(PixelShuffle& layer, Fields& fields)
{
    fields.Required("upscale_factor", layer.upscale_factor);
}

void Transfer(Upsample& layer, Fields& fields)
{
    PoolingParms& parms = layer.parms;
    uint32_t padding = Negated(parms.pad_x);
    uint32_t paddingY = Negated(parms.pad_y);
    fields.Required<uint32_t>("size", parms.size_x);
    fields.Required<uint32_t>("stride", parms.stride_x);
    fields.Required("padding", padding);
    // The key appears only where the vertical padding differs: pads of -1 and -1 store just a
    // padding of 1, while -1 and -2 also store a padding_y of 2.
    fields.Sparse("padding_y", paddingY, padding);
    fields.Required("pool_region_include_padding", parms.pool_region_include_padding);
    fields.Required("sparse_mode", layer.sparse_mode);
    if (fields.Reading()) {
        // Only the horizontal size and stride have keys, so writing relies on the vertical ones
        // being equal to them.
        parms.size_y = parms.size_x;
        parms.stride_y = parms.stride_x;
        parms.pad_x = static_cast<int32_t>(Negated(padding));
        parms.pad_y = static_cast<int32_t>(Negated(paddingY));
    }
}

void Transfer(Scaling& layer, Fields& fields)
{
    ScalingParms& parms = layer.parms;
    fields.Code<int32_t>("resize_mode", parms.resize_mode, ZeroOrOne<ResizeMode>);
    fields.Required("pad", parms.pad);
    fields.Required("maintain_aspect_ratio", parms.maintain_aspect_ratio);
    fields.Required("align_corners", parms.align_corners);
    // A scale of 0 or less is not written and reads back as 0.
    fields.Optional("scale_h", parms.scale_h, 0.0F, parms.scale_h > 0);
    fields.Optional("scale_w", parms.scale_w, 0.0F, parms.scale_w > 0);
}

void Transfer(SubtractMean& layer, Fields& fields)
{
    fields.Blob("mean_data", layer.mean_data);
}

void Transfer(Scale& layer, Fields& fields)
{
    if (!fields.Reading() && layer.weights)
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Scale layer %s serializing weights", layer.GetName().c_str());
    fields.OptionalBlob("weights", layer.weights);
    if (!fields.Reading() && layer.bias)
        DEBUG_LOG(DNN_RUNTIME, DEBUG1, "Scale layer %s serializing biases", layer.GetName().c_str());
    fields.OptionalBlob("bias", layer.bias);
    // When reading without this key, the axis is the last one of the first output, and a record
    // without outputs raises. When writing, the fallback is ignored and the key is written even
    // for the last axis, unlike that of SoftMax.
    fields.Optional("axis", layer.axis, static_cast<uint32_t>(DefaultAxis(layer, fields)));
    fields.Required("num_axes", layer.num_axes);
}

// Recurrent layers.

void Transfer(LSTM& layer, Fields& fields)
{
    fields.Blob("x_gates_weights", layer.x_gates_weights);
    fields.Blob("x_gates_bias", layer.x_gates_bias);
    fields.Blob("h_gates_weights", layer.h_gates_weights);
    fields.OptionalBlob("x_static_gates_weights", layer.x_static_gates_weights);
    fields.Required("input_name", layer.input_name);
    fields.Optional("sequence_cont_input_name", layer.sequence_cont_input_name, "");
    fields.Optional("x_static_input_name", layer.x_static_input_name, "");
    fields.Optional("c0_input_name", layer.c0_input_name, "");
    fields.Optional("h0_input_name", layer.h0_input_name, "");
    fields.OptionalBlob("c_gates_weights", layer.c_gates_weights);
    fields.Required("cell_clip", layer.cell_clip);
    fields.OptionalBlob("projection_weights", layer.projection_weights);
    fields.OptionalBlob("projection_bias", layer.projection_bias);
    fields.Required("projection_clip", layer.projection_clip);
    fields.OptionalBlob("normalization_weights", layer.normalization_weights);
    fields.Required("epsilon", layer.epsilon);
    fields.Optional("backward", layer.backward, false);
    fields.Optional("reset_state_at_t0", layer.reset_state_at_t0, false);
    if (!fields.Reading())
        return;

    // Called only for its check, which has to pass before DeriveStateDims runs.
    FirstOutput(layer, 2);
    // A fourth output adds a demand on the weights. The null test comes before extent(), which
    // needs a blob to be called on.
    const bool hasScratch = layer.GetOutputDims().size() > 3;
    if (hasScratch && (!layer.x_gates_weights || layer.x_gates_weights->extent().size() < 2))
        Raise(kInvalid, "LSTM layer ", layer.GetName(), " needs x_gates_weights of rank 2 or more.");
    // The state dims have no keys, so they are derived last, when the blobs are in place and the
    // checks have passed.
    layer.DeriveStateDims();
}

void Transfer(GRU& layer, Fields& fields)
{
    // Each gate has three required blobs under its prefix; those of the state gate are
    // state_weights, state_recweights and state_bias.
    const auto transferGate = [&](const std::string& prefix, GRU::GateParms& gate) {
        fields.Blob(prefix + "weights", gate.weights);
        fields.Blob(prefix + "recweights", gate.recweights);
        fields.Blob(prefix + "bias", gate.bias);
    };
    transferGate("state_", layer.state_gate);
    transferGate("forget_", layer.forget_gate);
    transferGate("control_", layer.control_gate);
    TransferActivation("rec_activation", layer.rec_activation, fields);
    TransferActivation("gate_activation", layer.gate_activation, fields);
    TransferActivation("rec_gate_activation", layer.rec_gate_activation, fields);
    fields.Optional("backward", layer.backward, false);
}

void Transfer(RnnTransformation& layer, Fields& fields)
{
    fields.Blob("weights", layer.weights);
    fields.Blob("bias", layer.bias);
    TransferActivation("activation", layer.activation, fields);
}

// Detection layers.

void Transfer(RoiAlign& layer, Fields& fields)
{
    RoiAlignParms& parms = layer.parms;
    fields.Required("spatial_scale", parms.spatial_scale_x);
    // Left out where both scales are equal, so spatial_scale must be read first to stand in for
    // it. The sampling ratios follow the same rule.
    fields.Sparse("spatial_scale_y", parms.spatial_scale_y, parms.spatial_scale_x);
    fields.Required("pooled_h", parms.pooled_h);
    fields.Required("pooled_w", parms.pooled_w);
    fields.Required<uint32_t>("sampling_ratio", parms.sampling_ratio_x);
    fields.Sparse<uint32_t>("sampling_ratio_y", parms.sampling_ratio_y, parms.sampling_ratio_x);

    // No flag is stored: the presence of tiled_h marks an imploded batch, and the four keys after
    // it are then required too. When writing, the record's own flag decides whether the five keys
    // are written.
    if (fields.Reading())
        layer.implode_batch = fields.Has("tiled_h");
    if (!layer.implode_batch)
        return;
    fields.Required("tiled_h", layer.implode_parms.tiled_h);
    fields.Required("tiled_w", layer.implode_parms.tiled_w);
    fields.Required("pad_h", layer.implode_parms.pad_h);
    fields.Required("pad_w", layer.implode_parms.pad_w);
    fields.Required("pad_value", layer.implode_parms.pad_value);
    if (fields.Reading() && layer.GetOutputCount() != 2)
        Raise(ErrorCode::RkvMissingLayerParam, "Layer ", layer.GetName(),
              ": when imploding batches, expect two output names");
}

void Transfer(ROIPooling& layer, Fields& fields)
{
    fields.Required("size_w", layer.size_w);
    // A record with only a size_w of 7 reads as 7 by 7. Writing stores both keys even where they
    // are equal.
    fields.Optional("size_h", layer.size_h, layer.size_w);
    fields.Required("spatial_scale", layer.spatial_scale);
}

void Transfer(Proposal& layer, Fields& fields)
{
    fields.Required("feature_stride", layer.feature_stride);
    fields.Required("scales", layer.scales);
    fields.Required("ratios", layer.ratios);
    fields.Required("anchor_base_size", layer.anchor_base_size);
    fields.Required("min_bbox_size", layer.min_bbox_size);
    fields.Required("max_proposals", layer.max_proposals);
    fields.Required("max_rois", layer.max_rois);
    fields.Required("iou_threshold_nms", layer.iou_threshold_nms);
}

void Transfer(GenerateProposals& layer, Fields& fields)
{
    // Blobs come from the layer's parameters, not from its keys, so reading raises where the
    // container has no parameters for the layer.
    fields.Blob("anchors", layer.anchors);
    fields.Blob("im_info", layer.im_info);
    fields.Required("spatial_scale", layer.spatial_scale);
    fields.Required("pre_nms_top_n", layer.pre_nms_top_n);
    fields.Required("post_nms_top_n", layer.post_nms_top_n);
    fields.Required("nms_thresh", layer.nms_thresh);
    fields.Required("min_size", layer.min_size);
    fields.Required("correct_transform_coordinates", layer.correct_transform_coordinates);
}

void Transfer(HeatmapMaxKeypoint& layer, Fields& fields)
{
    fields.Required("output_softmax", layer.output_softmax);
}

void Transfer(BoxDecoder& layer, Fields& fields)
{
    fields.Required("scale_y", layer.scale_y);
    fields.Required("scale_x", layer.scale_x);
    fields.Required("scale_h", layer.scale_h);
    fields.Required("scale_w", layer.scale_w);
}

void Transfer(MultiClassNms& layer, Fields& fields)
{
    fields.Required("score_threshold", layer.score_threshold);
    fields.Required("iou_threshold", layer.iou_threshold);
    fields.Required("max_detection_per_class", layer.max_detection_per_class);
    fields.Required("max_total_detections", layer.max_total_detections);
}

void Transfer(SsdDetectionOutput& layer, Fields& fields)
{
    fields.Required("num_classes", layer.num_classes);
    fields.Optional("share_location", layer.share_location, true);
    fields.Optional("background_label_id", layer.background_label_id, 0);
    fields.Optional("nms_threshold", layer.nms_threshold, 0.3F);
    fields.Required("nms_top_k", layer.nms_top_k);
    fields.Optional("nms_eta", layer.nms_eta, 1.0F);
    fields.Optional("code_type", layer.code_type, 0);
    fields.Required("prior_data", layer.prior_data);
    fields.Optional("keep_top_k", layer.keep_top_k, 100);
    fields.Optional("variance_encoded_in_target", layer.variance_encoded_in_target, false);
    // This is the smallest positive normal float, about 1.18e-38, not the most negative one, so an
    // absent key reads as a threshold just above zero.
    fields.Optional("confidence_threshold", layer.confidence_threshold, std::numeric_limits<float>::min());
    // The code is read without a decoder, so its range is checked here: 0 up to one less than
    // kCodeTypeCount is accepted.
    if (fields.Reading() && (layer.code_type < 0 || layer.code_type >= SsdDetectionOutput::kCodeTypeCount))
        Raise(kInvalid, "SsdDetectionOutput layer ", layer.GetName(),
              " has invalid code type: ", ToCode(layer.code_type));
}

void Transfer(BboxTransform& layer, Fields& fields)
{
    fields.Blob("im_info", layer.im_info);
    fields.Required("weights", layer.weights);
    fields.Required("apply_scale", layer.apply_scale);
    fields.Required("correct_transform_coords", layer.correct_transform_coords);
}

void Transfer(BoxWithNMSLimit& layer, Fields& fields)
{
    fields.Required("score_threshold", layer.score_threshold);
    fields.Required("nms_threshold", layer.nms_threshold);
    fields.Required("detections_per_image", layer.detections_per_image);
    fields.Required("soft_nms_enabled", layer.soft_nms_enabled);
    fields.Required("soft_nms_method", layer.soft_nms_method);
    fields.Required("soft_nms_sigma", layer.soft_nms_sigma);
    fields.Required("soft_nms_min_score_threshold", layer.soft_nms_min_score_threshold);
}

void Transfer(ExtractGlimpse& layer, Fields& fields)
{
    fields.Required("glimpse_width", layer.parms.glimpse_width);
    fields.Required("glimpse_height", layer.parms.glimpse_height);
    fields.Required("centered", layer.parms.centered);
    fields.Required("normalized", layer.parms.normalized);
    fields.Required("uniform_noise", layer.parms.uniform_noise);
}

void Transfer(ImageProjectiveTransform& layer, Fields& fields)
{
    // Every number but 0 means 1, so a stored 2 reads as 1, whereas ZeroOrOne would make it 0.
    fields.Code<int32_t>("interpolation_mode", layer.interpolation_mode,
                         [](int32_t code) { return code != 0 ? 1U : 0U; });
}

void Transfer(CropAndResize& layer, Fields& fields)
{
    fields.Required("crop_height", layer.crop_height);
    fields.Required("crop_width", layer.crop_width);
    // Unknown methods become 0, but the key itself is required, since Code gives the reader no
    // fallback.
    fields.Code<int32_t>("interpolation_method", layer.interpolation_method, ZeroOrOne<uint32_t>);
    fields.Required("extrapolation_value", layer.extrapolation_value);
}

} // namespace

// The generic lambda lets the type that VisitRecord hands over choose the Transfer overload, so a
// derived record without its own uses that of its nearest base, as Deconvolution does with
// Convolutional. Where only the Descriptor overload fits, nothing is transferred and nothing
// raises, so a new record with stored members needs an overload above this point. Members are
// assigned one by one, so an error while reading leaves the record partly filled.
void TransferOwnFields(Descriptor& record, Fields& fields)
{
    VisitRecord(record, [&](auto& layer) { Transfer(layer, fields); });
}

} // namespace DlSystem::Serialization
