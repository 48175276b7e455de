/*
 * Builds filled records of the layer types and pairs each with two texts: its stored form, and the
 * edits that give the form written when its optional keys were absent. The table is made once, on
 * first use, and shared by later callers. Its entries pass through Make, which constructs a record
 * with common base values and lets a small function set the members. A lookup by type name then
 * rebuilds a stored layer from the same text. A member's value thus stands in two places, the text
 * and the fill function, and both must change together.
 */
#include "serialization/Samples.h"

#include "core/network/Layers.h"

namespace test {
namespace {

using namespace DlSystem;
using namespace DlSystem::LayerDescriptor;
using ActFunc = ActivationFunction::ActFunc;
using InputParams::ColorSpace;

// The texts are lists of key:type=value separated by spaces, and in edits a leading minus drops
// the key. Layer is always given explicitly, so a generic lambda converts to the plain function
// pointer; a lambda with captures would not. With no arguments the record keeps what its
// constructor gave it, which suits layers without keys of their own, such as L2Norm.
template <typename Layer>
Sample Make(
    const char* stored = "", const char* defaults = "", void (*fill)(Layer&) = [](Layer&) {})
{
    // An imploding RoiAlign must have two outputs.
    const Names outputs = std::is_same_v<Layer, RoiAlign> ? Names{"out0", "out1"} : Names{"out0"};
    // The name and the shape here are repeated by Stored and by the default of its outputs
    // parameter, so all three places have to agree.
    const auto record = std::make_shared<Layer>("L", Dims{1, 8, 8, 16}, 7, Names{"in0", "in1"}, outputs);
    // Filling comes after construction, so it overrides whatever the constructor has set.
    fill(*record);
    // The pointer converts to one to the base class and shares ownership, and the record is still
    // destroyed as a Layer.
    return {record, stored, defaults};
}

// Serves convolution and deconvolution alike, which works as long as both name their members
// weights, bias and parms.
template <typename Layer>
Sample ConvolutionSample()
{
    // The x and y values differ, so a mix-up of the two shows. In the default edits an absent y
    // key takes the x value: kernel_size_y becomes 5, stride_y 4 and padding_y 2. Keys that those
    // edits don't name, such as padding_mode, are not optional.
    return Make<Layer>(
        "kernel_size:u32=5 kernel_size_y:u32=3 stride:u32=4 stride_y:u32=1 padding:u32=2 padding_y:u32=0 "
        "padding_mode:i32=1 padding_strategy:u8=3 groups:u32=6 dilation_x:u32=7 dilation_y:u32=8 "
        "weights_0:blob=3,5,4,16 bias:blob=16",
        "kernel_size_y:u32=5 stride_y:u32=4 padding_y:u32=2 padding_strategy:u8=1 groups:u32=1 "
        "dilation_x:u32=1 dilation_y:u32=1 -weights_0 -bias",
        [](auto& r) {
            // The list has one blob, hence the key weights_0. Its shape starts with the kernel's
            // height 3 and width 5 and ends with the 16 outputs.
            r.weights = {Blob({3, 5, 4, 16})};
            r.bias = Blob({16});
            // The values go by position, and padding comes before stride here although the text
            // has them the other way round. The leading 16 has no key of its own; in the text it
            // can be seen only in the shapes of the blobs.
            r.parms = {16, 5, 3, 2, 0, PaddingType::Reflect, PaddingSizeStrategy::Same, 4, 1, 6, 7, 8};
        });
}

// Covers both normalization layers, which share these four members. None of the keys is optional,
// so the default edits are empty.
template <typename Layer>
Sample ResponseNormSample()
{
    return Make<Layer>("size:u32=5 alpha:f32=0.5 beta:f32=0.75 k:f32=2", "", [](auto& r) {
        r.size = 5;
        r.alpha = 0.5;
        r.beta = 0.75;
        r.k = 2;
    });
}

} // namespace

// The reference stays valid until the program ends. The vector is const but the records behind its
// pointers are not, so a caller that changes one changes it for everyone after it.
const std::vector<Sample>& Samples()
{
    // A local static is initialized on the first call, and the language makes that happen once
    // even if several threads arrive together.
    static const std::vector<Sample> samples = {
        Make<Input>("input_color_space:u8=6 output_color_space:u8=5 input_type:u8=2",
                    "input_color_space:u8=0 output_color_space:u8=0 input_type:u8=0",
                    [](auto& r) {
                        // Enum members appear in the text as bare numbers, here 6, 5 and 2. If an
                        // enum is renumbered, its record no longer agrees with the text.
                        r.input_color_space = ColorSpace::Blob2d;
                        r.output_color_space = ColorSpace::Blob1d;
                        r.input_type = BufferType::Opaque;
                    }),
        Make<BatchNorm>("compute_stats:bool=1 mu_sigma:bool=0 across_spatial:bool=0 weights_0:blob=16 bias:blob=1,16",
                        "compute_stats:bool=0 mu_sigma:bool=1 across_spatial:bool=1 -weights_0 -bias",
                        [](auto& r) {
                            // Weights have one dimension and the bias has two, so exchanged blobs
                            // can be told apart by shape alone.
                            r.weights = {Blob({16})};
                            r.bias = Blob({1, 16});
                            // Each flag is the opposite of its default: compute_stats is off when
                            // absent, the other two are on.
                            r.compute_stats = true;
                            r.mu_sigma = r.across_spatial = false;
                        }),
        ConvolutionSample<Convolutional>(),
        ConvolutionSample<Deconvolution>(),
        Make<FullyConnected>("axis:u64=1 weights_0:blob=10,48 weights_1:blob=10,6 bias:blob=10",
                             "-axis -weights_0 -weights_1 -bias",
                             [](auto& r) {
                                 // Two blobs in the list give two numbered keys, weights_0 and
                                 // weights_1, in the order of the list.
                                 r.weights = {Blob({10, 48}), Blob({10, 6})};
                                 r.bias = Blob({10});
                                 // The default edits drop the axis key and give it no value, so a
                                 // record without an axis stays distinct from one whose axis is 0.
                                 r.SetAxis(1);
                             }),
        Make<Correlation>("displacement:u32=4 shift:u32=2 stride:u32=3", "",
                          [](auto& r) {
                              r.displacement = 4;
                              r.shift = 2;
                              r.stride = 3;
                          }),
        Make<CrossCorrelation>(),
        Make<L2Norm>(),
        Make<MaxY>(),
        Make<Reshape>(),
        Make<Const>("value:blob=8,16", "",
                    [](auto& r) {
                        // The blob's shape is deliberately unlike the record's output shape of
                        // 1,8,8,16, so neither can stand in for the other.
                        r.value = Blob({8, 16});
                    }),
        Make<ElementwiseOp>("op:u8=5 coeffs:f32[]=0.5,-2", "coeffs:f32[]=",
                            [](auto& r) {
                                r.op = OpType::Min;
                                // An absent list is written back as a key with no elements, unlike
                                // an absent blob, whose key is dropped.
                                r.coeffs = {0.5, -2};
                            }),
        Make<ElementwiseBinaryOp>("op:u8=6", "", [](auto& r) { r.op = OpType::Prelu; }),
        Make<ElementwiseUnaryOp>("op:u8=8", "", [](auto& r) { r.op = UnaryOpType::Abs; }),
        Make<Neuron>("type:i32=5 a:f32=2 b:f32=3 min_clamp:f32=-1 max_clamp:f32=6",
                     "a:f32=0 b:f32=0 min_clamp:f32=0 max_clamp:f32=0",
                     [](auto& r) {
                         // By position these are the type, a, b, min_clamp and max_clamp. Only the
                         // type has to be present; the four numbers become 0 when absent.
                         r.activation = {ActFunc::Reserved, 2, 3, -1, 6};
                     }),
        Make<Prelu>("biases:blob=16", "", [](auto& r) { r.biases = Blob({16}); }),
        Make<Power>("scale:f32=2 shift:f32=3 power:f32=0.5", "",
                    [](auto& r) {
                        r.parms = {2, 3, 0.5};
                    }),
        Make<Dropout>("keep:f32=0.75", "", [](auto& r) { r.keep = 0.75; }),
        Make<Cast>("precision:u32=3856", "", [](auto& r) { r.precision = Precision::Float16; }),
        ResponseNormSample<CMRN>(),
        ResponseNormSample<LRN>(),
        Make<Pooling>(
            "size_x:u32=3 size_y:u32=5 stride_x:u32=2 stride_y:u32=4 pad_x:u32=1 pad_y:u32=6 "
            "padding_size_strategy:u8=5 type:i32=3 pool_region_include_padding:bool=1",
            "size_y:u32=3 stride_y:u32=2 pad_y:u32=1 padding_size_strategy:u8=1 "
            "pool_region_include_padding:bool=0",
            [](auto& r) { r.parms = {3, 5, 2, 4, PoolingType::L2, PaddingSizeStrategy::Asymmetric, true, -1, -6}; }),
        Make<SoftMax>("axis:u64=1", "-axis", [](auto& r) { r.SetAxis(1); }),
        Make<ArgMax>("axis:u64=1 keep_dims:bool=1 op:u8=0", "keep_dims:bool=0 -op",
                     [](auto& r) {
                         // The operation comes second here but last in the text. ArgMin is stored
                         // as op 0 while an absent op is written as no key, so the two cases must
                         // not be merged.
                         r.parms = {1, ArgReductionOpType::ArgMin, true};
                     }),
        Make<Topk>("ksize:u32=5", "", [](auto& r) { r.parms = {5}; }),
        Make<Reduction>("axes:u64[]=2,0 keep_dims:bool=1 op:u8=4", "",
                        [](auto& r) {
                            // The axes are out of order on purpose: 2,0 has to come back as 2,0
                            // and not sorted.
                            r.parms = {{2, 0}, true};
                            // The operation is a member of the record itself and not of parms,
                            // unlike that of ArgMax.
                            r.op = ReductionOpType::Max;
                        }),
        Make<Moments>("axes:u64[]=1,2 keep_dims:bool=1", "",
                      [](auto& r) {
                          r.parms = {{1, 2}, true};
                      }),
        Make<Embedding>("strategy:u8=1", "", [](auto& r) { r.strategy = 1; }),
        Make<Concat>("axis:u64=3", "", [](auto& r) { r.axis = 3; }),
        Make<Crop>("offsets:u64[]=0,1,2,3", "",
                   [](auto& r) {
                       // One offset for each of the four dimensions, all different, so that a
                       // changed order is noticed.
                       r.offsets = {0, 1, 2, 3};
                   }),
        Make<Permute>("order:u32[]=0,3,1,2", "",
                      [](auto& r) {
                          // The outer braces are for parms and the inner ones for its list. The
                          // order 0,3,1,2 is not its own inverse, which is 0,2,3,1, so confusing
                          // the two directions gives another text.
                          r.parms = {{0, 3, 1, 2}};
                      }),
        Make<Slice>("axis:u32=2 slice_points:i32[]=3,5", "slice_points:i32[]=",
                    [](auto& r) {
                        // This axis is stored as u32, while that of Concat and SoftMax is u64. The
                        // type is part of the key's text and can't be unified in one place only.
                        r.axis = 2;
                        r.slice_points = {3, 5};
                    }),
        Make<StridedSlice>("begin:i32[]=0,2,7 end:i32[]=1,10,-1 strides:i32[]=1,3,-1 shrink_axis_mask:u32=1",
                           "begin:i32[]= end:i32[]= strides:i32[]=",
                           [](auto& r) {
                               // By position: begin, end, strides and the mask. The second axis,
                               // for example, runs from 2 up to 10 in steps of 3. The -1 entries
                               // need the lists to be signed. Absent lists become empty, but the
                               // mask must be present.
                               r.parms = {{0, 2, 7}, {1, 10, -1}, {1, 3, -1}, 1};
                           }),
        Make<Pad>("paddings:u64[]=1,2,3,4 padding_type:i32=1 constant_values:f32=0.5", "",
                  [](auto& r) {
                      // Pairs are flattened for storage: {1,2},{3,4} becomes 1,2,3,4, so the list
                      // has two numbers for each padded dimension.
                      r.parms = {{{1, 2}, {3, 4}}, PaddingType::Reflect, 0.5};
                  }),
        Make<Tile>("multiples:i32[]=1,2,3", "",
                   [](auto& r) {
                       r.parms = {{1, 2, 3}};
                   }),
        Make<Gather>("axis:u64=1", "axis:u64=0", [](auto& r) { r.parms = {1}; }),
        Make<ChannelShuffle>("groups:u64=4 type:u8=0", "groups:u64=0 type:u8=0", [](auto& r) { r.parms.groups = 4; }),
        Make<PixelShuffle>("upscale_factor:u32=2", "", [](auto& r) { r.upscale_factor = 2; }),
        Make<Upsample>("size:u32=3 stride:u32=2 padding:u32=1 padding_y:u32=0 pool_region_include_padding:bool=1 "
                       "sparse_mode:bool=1",
                       "-padding_y",
                       [](auto& r) {
                           // A single size and a single stride are stored, so x and y are equal
                           // here, 3 and 2. Padding changes sign: the text says 1 where the record
                           // holds -1, as in the Pooling sample. The pooling type and the padding
                           // strategy have no keys at all.
                           r.parms = {3, 3, 2, 2, PoolingType::Max, PaddingSizeStrategy::Explicit, true, -1, 0};
                           r.sparse_mode = true;
                       }),
        Make<Scaling>("resize_mode:i32=1 pad:f32=7 maintain_aspect_ratio:bool=1 align_corners:bool=1 scale_h:f32=1.5 "
                      "scale_w:f32=0.5",
                      "-scale_h -scale_w",
                      [](auto& r) { r.parms = {7, true, ResizeMode::NearestNeighbor, 1.5, 0.5, true}; }),
        Make<SubtractMean>("mean_data:blob=16", "", [](auto& r) { r.mean_data = Blob({16}); }),
        Make<Scale>("weights:blob=16 bias:blob=1,16 axis:u32=2 num_axes:u32=1", "-weights -bias axis:u32=3",
                    [](auto& r) {
                        // A single blob and not a list, so its key is plain weights without a
                        // number.
                        r.weights = Blob({16});
                        r.bias = Blob({1, 16});
                        // Without the key the axis would be 3, so 2 shows that it was read. The
                        // key num_axes is not optional.
                        r.axis = 2;
                        r.num_axes = 1;
                    }),
        Make<LSTM>("x_gates_weights:blob=64,8 x_gates_bias:blob=64 h_gates_weights:blob=64,12 "
                   "x_static_gates_weights:blob=64,3 input_name:text=x sequence_cont_input_name:text=cont "
                   "x_static_input_name:text=static c0_input_name:text=c0 h0_input_name:text=h0 "
                   "c_gates_weights:blob=48 cell_clip:f32=2 projection_weights:blob=12,16 projection_bias:blob=12 "
                   "projection_clip:f32=3 normalization_weights:blob=4,16 epsilon:f32=0.25 backward:bool=1 "
                   "reset_state_at_t0:bool=1",
                   "-x_static_gates_weights -c_gates_weights -projection_weights -projection_bias "
                   "-normalization_weights sequence_cont_input_name:text= x_static_input_name:text= "
                   "c0_input_name:text= h0_input_name:text= backward:bool=0 reset_state_at_t0:bool=0",
                   [](auto& r) {
                       // The shapes fit together for 16 cells: 64 is four gates of 16. The input
                       // has 8 features, and the recurrent input has 12 because the projection
                       // below turns 16 cells into 12 outputs.
                       r.x_gates_weights = Blob({64, 8});
                       r.x_gates_bias = Blob({64});
                       r.h_gates_weights = Blob({64, 12});
                       r.x_static_gates_weights = Blob({64, 3});
                       // Three sets of 16 cell weights make 48, one set fewer than for the gates
                       // above.
                       r.c_gates_weights = Blob({48});
                       r.projection_weights = Blob({12, 16});
                       r.projection_bias = Blob({12});
                       r.normalization_weights = Blob({4, 16});
                       r.input_name = "x";
                       // When absent, these four names are written with an empty value and not
                       // dropped, whereas input_name must be present.
                       r.sequence_cont_input_name = "cont";
                       r.x_static_input_name = "static";
                       r.c0_input_name = "c0";
                       r.h0_input_name = "h0";
                       // Both clips and epsilon must be present, even though the projection and
                       // normalization blobs they go with are optional.
                       r.cell_clip = 2;
                       r.projection_clip = 3;
                       r.epsilon = 0.25;
                       r.backward = r.reset_state_at_t0 = true;
                   }),
        Make<GRU>("state_weights:blob=1 state_recweights:blob=2 state_bias:blob=3 forget_weights:blob=4 "
                  "forget_recweights:blob=5 forget_bias:blob=6 control_weights:blob=7 control_recweights:blob=8 "
                  "control_bias:blob=9 rec_activation:i32=2 gate_activation:i32=3 rec_gate_activation:i32=1 "
                  "backward:bool=1",
                  "backward:bool=0",
                  [](auto& r) {
                      // Nine blobs with nine different lengths, from 1 to 9, in the order weights,
                      // recurrent weights and bias for each gate. A blob that lands in the wrong
                      // place is known by its length.
                      r.state_gate = {Blob({1}), Blob({2}), Blob({3})};
                      r.forget_gate = {Blob({4}), Blob({5}), Blob({6})};
                      r.control_gate = {Blob({7}), Blob({8}), Blob({9})};
                      // Three different functions, stored as 2, 3 and 1, so that exchanged
                      // activations show.
                      r.rec_activation = ActFunc::Tanh;
                      r.gate_activation = ActFunc::Logistic;
                      r.rec_gate_activation = ActFunc::Relu;
                      r.backward = true;
                  }),
        Make<RnnTransformation>("weights:blob=16,4 bias:blob=16 activation:i32=2", "",
                                [](auto& r) {
                                    // All three keys are required here, the bias included,
                                    // although several other layers may leave theirs out.
                                    r.weights = Blob({16, 4});
                                    r.bias = Blob({16});
                                    r.activation = ActFunc::Tanh;
                                }),
        Make<RoiAlign>(
            "spatial_scale:f32=0.5 spatial_scale_y:f32=0.25 pooled_h:u64=7 pooled_w:u64=6 sampling_ratio:u32=8 "
            "sampling_ratio_y:u32=9 tiled_h:u64=2 tiled_w:u64=3 pad_h:u64=1 pad_w:u64=4 pad_value:f32=-1",
            "-spatial_scale_y -sampling_ratio_y -tiled_h -tiled_w -pad_h -pad_w -pad_value",
            [](auto& r) {
                // Height comes before width in the pooled size, 7 and then 6, while the scales and
                // sampling ratios have their y value second.
                r.parms = {0.5, 0.25, 7, 6, 8, 9};
                // The flag has no key of its own. In the text only the tiled and pad keys speak of
                // imploding, and the default edits drop all of them together.
                r.implode_batch = true;
                // By position: tiled_h, tiled_w, pad_h, pad_w and pad_value.
                r.implode_parms = {2, 3, 1, 4, -1};
            }),
        Make<ROIPooling>("size_w:u32=6 size_h:u32=7 spatial_scale:f32=0.5", "size_h:u32=6",
                         [](auto& r) {
                             // An absent height takes the width: the default edits turn size_h
                             // from 7 into 6.
                             r.size_w = 6;
                             r.size_h = 7;
                             r.spatial_scale = 0.5;
                         }),
        Make<Proposal>("feature_stride:u32=16 scales:f32[]=8,32 ratios:f32[]=0.5,2 anchor_base_size:u32=12 "
                       "min_bbox_size:f32=1.5 max_proposals:u32=600 max_rois:u32=30 iou_threshold_nms:f32=0.75",
                       "",
                       [](auto& r) {
                           r.feature_stride = 16;
                           // Scales and ratios are lists of floats, so whole numbers such as 8 and
                           // 32 are stored as f32[] too.
                           r.scales = {8, 32};
                           r.ratios = {0.5, 2};
                           r.anchor_base_size = 12;
                           r.min_bbox_size = 1.5;
                           r.max_proposals = 600;
                           r.max_rois = 30;
                           r.iou_threshold_nms = 0.75;
                       }),
        Make<GenerateProposals>(
            "anchors:blob=9,4 im_info:blob=3 spatial_scale:f32=0.5 pre_nms_top_n:u32=600 post_nms_top_n:u32=30 "
            "nms_thresh:f32=0.75 min_size:f32=2 correct_transform_coordinates:bool=1",
            "",
            [](auto& r) {
                // Nine anchors with four coordinates each.
                r.anchors = Blob({9, 4});
                r.im_info = Blob({3});
                r.spatial_scale = 0.5;
                r.pre_nms_top_n = 600;
                r.post_nms_top_n = 30;
                r.nms_thresh = 0.75;
                r.min_size = 2;
                r.correct_transform_coordinates = true;
            }),
        Make<HeatmapMaxKeypoint>("output_softmax:bool=1", "", [](auto& r) { r.output_softmax = true; }),
        Make<BoxDecoder>("scale_y:f32=1 scale_x:f32=2 scale_h:f32=3 scale_w:f32=4", "",
                         [](auto& r) {
                             r.scale_y = 1;
                             r.scale_x = 2;
                             r.scale_h = 3;
                             r.scale_w = 4;
                         }),
        Make<MultiClassNms>("score_threshold:f32=0.25 iou_threshold:f32=0.5 max_detection_per_class:u32=3 "
                            "max_total_detections:u32=40",
                            "",
                            [](auto& r) {
                                r.score_threshold = 0.25;
                                r.iou_threshold = 0.5;
                                r.max_detection_per_class = 3;
                                r.max_total_detections = 40;
                            }),
        Make<SsdDetectionOutput>(
            "num_classes:i32=21 share_location:bool=0 background_label_id:u32=3 nms_threshold:f32=0.5 "
            "nms_top_k:u32=40 nms_eta:f32=0.75 code_type:i32=2 prior_data:f32[]=1,2 keep_top_k:u32=20 "
            "variance_encoded_in_target:bool=1 confidence_threshold:f32=0.25",
            "share_location:bool=1 background_label_id:u32=0 nms_threshold:f32=0.3 nms_eta:f32=1 "
            "code_type:i32=0 keep_top_k:u32=100 variance_encoded_in_target:bool=0 "
            "confidence_threshold:f32=1.1754944e-38",
            [](auto& r) {
                // The class count, nms_top_k and prior_data must be present; the other keys have
                // defaults, and each value below differs from its own.
                r.num_classes = 21;
                r.share_location = false;
                r.background_label_id = 3;
                r.nms_threshold = 0.5;
                r.nms_top_k = 40;
                r.nms_eta = 0.75;
                // A plain number and not an enum member, so the compiler doesn't check its range.
                r.code_type = 2;
                r.prior_data = {1, 2};
                r.keep_top_k = 20;
                r.variance_encoded_in_target = true;
                r.confidence_threshold = 0.25;
            }),
        Make<BboxTransform>("im_info:blob=3 weights:f32[]=10,5 apply_scale:bool=1 correct_transform_coords:bool=1", "",
                            [](auto& r) {
                                r.im_info = Blob({3});
                                // These weights are a list of floats in the record itself, not
                                // blobs as in the convolutions.
                                r.weights = {10, 5};
                                r.apply_scale = r.correct_transform_coords = true;
                            }),
        Make<BoxWithNMSLimit>(
            "score_threshold:f32=0.25 nms_threshold:f32=0.5 detections_per_image:u32=9 soft_nms_enabled:bool=1 "
            "soft_nms_method:text=linear soft_nms_sigma:f32=2 soft_nms_min_score_threshold:f32=0.125",
            "",
            [](auto& r) {
                r.score_threshold = 0.25;
                r.nms_threshold = 0.5;
                r.detections_per_image = 9;
                r.soft_nms_enabled = true;
                // The method is stored by name, as text, and not as a number.
                r.soft_nms_method = "linear";
                r.soft_nms_sigma = 2;
                r.soft_nms_min_score_threshold = 0.125;
            }),
        Make<ExtractGlimpse>(
            "glimpse_width:u64=8 glimpse_height:u64=16 centered:bool=1 normalized:bool=1 uniform_noise:bool=1", "",
            [](auto& r) {
                r.parms = {8, 16, true, true, true};
            }),
        Make<ImageProjectiveTransform>("interpolation_mode:i32=1", "", [](auto& r) { r.interpolation_mode = 1; }),
        Make<CropAndResize>("crop_height:u64=5 crop_width:u64=6 interpolation_method:i32=1 extrapolation_value:f32=-1",
                            "",
                            [](auto& r) {
                                r.crop_height = 5;
                                r.crop_width = 6;
                                r.interpolation_method = 1;
                                r.extrapolation_value = -1;
                            }),
    };
    return samples;
}

// Takes the type's stored text from the table and then applies the caller's edits. Passing a
// sample's defaults as the edits gives the form written when its optional keys were absent. A type
// that has no sample is no error: the layer then has just its name, type, outputs and the edits.
StoredLayer Stored(const std::string& type, const std::string& edits, const ShapeList& outputs)
{
    StoredLayer layer;
    layer.name = "L";
    layer.type = type;
    // Shapes of the outputs are not part of the sample's text, so they are set on their own.
    layer.SetOutputs(outputs);
    for (const Sample& sample : Samples()) {
        // The search doesn't stop at the first match, so a second sample of the same type would
        // add its text on top.
        if (sample.record->GetType() == type)
            layer.Edit(sample.stored);
    }
    // The caller's edits come last so that they win: after the SoftMax text has set axis to 1, the
    // edit -axis removes it again.
    layer.Edit(edits);
    return layer;
}

} // namespace test
