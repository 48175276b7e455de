// Each case resizes the sample of its type, after the edits to its stored keys.
#include "serialization/Samples.h"
#include "support/Raises.h"

namespace test {
namespace {

using DlSystem::Dims;

// Most rows use this as the shape a layer has before its resize. Its last dimension is 16, which
// BatchNorm compares with the channels of a new input, so changing it would turn accepted rows
// into refused ones.
const Dims kImage = {1, 8, 8, 16};
// Differs from kImage in every dimension but the last, so an output that merely kept its old shape
// can't pass for the new one, while the 16 channels still fit.
const Dims kOther = {2, 4, 6, 16};

TEST(LayerResize, GivesTheNewOutputShapes)
{
    // Expected shapes follow from the inputs and the sample's keys. Concat joins last dimensions,
    // 16 + 3 + 1 = 20. ElementwiseBinaryOp aligns shapes at their ends and stretches ones, so {2,
    // 1, 3} with {4, 1} gives {2, 4, 3}. CrossCorrelation slides the second input over the first,
    // 10 - 3 + 1 = 8 and 12 - 6 + 1 = 7, and leaves one channel.
    const struct {
        const char* type;
        ShapeList inputs;
        ShapeList expected;
        const char* edits = "";
        // Sets both the count and the content of the old outputs. Rows with two results, such as
        // Moments, must start with two shapes, and FullyConnected starts from {1, 10} because its
        // new output keeps the width 10.
        ShapeList before = {kImage};
    } kCases[] = {
        {"Input", {kOther}, {kOther}},
        {"BatchNorm", {kOther}, {kOther}},
        {"ChannelShuffle", {kOther}, {kOther}},
        {"Dropout", {kOther, {3}}, {kOther, {3}}},
        {"Neuron", {{5, 3}}, {{5, 3}}},
        {"Prelu", {kOther}, {kOther}},
        {"SoftMax", {kOther}, {kOther}},
        {"CMRN", {{2, 4, 6, 3}}, {{2, 4, 6, 3}}},
        {"LRN", {kOther}, {kOther}},
        {"Correlation", {kOther}, {kOther}},
        {"Cast", {kOther}, {kOther}},
        {"L2Norm", {kOther}, {kOther}},
        {"ElementwiseUnaryOp", {kOther}, {kOther}},
        {"ElementwiseOp", {kOther, kOther}, {kOther}},
        {"ElementwiseBinaryOp", {{2, 1, 3}, {4, 1}}, {{2, 4, 3}}},
        {"Scale", {kOther}, {kOther}},
        {"Scale", {kOther, {6, 16}}, {kOther}, "-weights"},
        {"Const", {{5, 16, 8}}, {{5, 16, 8}}},
        {"Convolutional", {{2, 9, 10, 24}}, {{2, 9, 3, 16}}},
        {"Convolutional", {{20, 41, 24}}, {{4, 5, 16}}, "padding_strategy:u8=1"},
        {"Deconvolution", {{2, 9, 10, 4}}, {{2, 9, 40, 16}}},
        {"Pooling", {{2, 11, 9, 5}}, {{2, 3, 4, 5}}, "pad_y:u32=2"},
        {"CrossCorrelation", {{1, 10, 12, 3}, {1, 3, 6, 3}}, {{1, 8, 7, 1}}},
        {"FullyConnected", {{4, 2, 3, 8}, {4, 6}}, {{4, 10}}, "", {{1, 10}}},
        {"ArgMax", {{3, 5, 7}}, {{3, 1, 7}}},
        {"Reduction", {kOther}, {{4, 16}}, "keep_dims:bool=0"},
        {"Moments", {kOther}, {{2, 1, 1, 16}, {2, 1, 1, 16}}, "", {kImage, kImage}},
        {"Topk", {{2, 100}}, {{2, 5}, {2, 5}}, "", {kImage, kImage}},
        {"MaxY", {kOther}, {{2, 1, 6, 16}}},
        {"Embedding", {{2, 3}, {100, 4, 16}}, {{2, 3, 4, 16}}},
        {"Gather", {{5, 3}, {2, 4}}, {{5, 2, 4}}},
        {"Concat", {kOther, {2, 4, 6, 3}, {2, 4, 6, 1}}, {{2, 4, 6, 20}}},
        {"Permute", {kOther}, {{2, 16, 4, 6}}},
        {"StridedSlice", {{1, 10, 8}}, {{3, 8}}},
        {"Pad", {{10, 20}}, {{13, 27}}},
        {"Scaling", {{2, 5, 20, 3}}, {{2, 7, 10, 3}}},
        {"Scaling", {{4, 100, 100, 3}}, {{4, 8, 8, 3}}, "-scale_w"},
        {"GenerateProposals", {}, {kImage}},
        {"RoiAlign", {{1, 32, 32, 256}, {10, 5}}, {{10, 7, 6, 256}}, "-tiled_h"},
        {"RoiAlign", {{1, 32, 32, 256}, {10, 5}}, {{15, 26, 256}, {4}}, "", {kImage, {4}}},
        {"HeatmapMaxKeypoint", {{3, 56, 56, 17}, {3, 4}}, {{3, 17, 4}}},
        {"ExtractGlimpse", {{2, 64, 64, 3}, {2, 2}}, {{2, 16, 8, 3}}},
        {"ImageProjectiveTransform", {kOther, {8}}, {kOther}},
        {"ImageProjectiveTransform", {kOther, {2, 8}}, {kOther}},
    };
    for (const auto& c : kCases) {
        // The stored layer is a temporary that ends with this statement, so the layer resized
        // below can't depend on the store staying alive.
        const auto layer = Stored(c.type, c.edits, c.before).Read();
        layer->Resize(c.inputs);
        // The whole list is compared, so a wrong number of outputs fails as well as a wrong shape.
        // The edits are printed because a type such as Scale has more than one row.
        EXPECT_EQ(layer->GetOutputDims(), c.expected) << c.type << ' ' << c.edits;
    }
}

// The expected state is made by applying the padding edits to the stored layer itself. A resize
// that changes any other key therefore fails too, not just one that computes the wrong padding.
TEST(LayerResize, WindowsTakeThePaddingOfTheNewSize)
{
    const struct {
        const char* type;
        const char* edits;
        Dims input;
        // Written in the form that Edit takes. A key the layer already stores is replaced in its
        // place, which keeps the order of the text comparable.
        const char* padding;
        Dims output;
    } kCases[] = {
        {"Convolutional", "", {9, 10, 24}, "padding:u32=13 padding_y:u32=8", {9, 3, 16}},
        {"Convolutional", "padding_strategy:u8=2", {20, 41, 24}, "padding:u32=0", {4, 4, 16}},
        {"Deconvolution", "", {9, 10, 4}, "", {9, 40, 16}},
        {"Pooling", "padding_size_strategy:u8=3", {9, 10, 4}, "pad_x:u32=0 pad_y:u32=2", {3, 5, 4}},
        {"Pooling", "padding_size_strategy:u8=2", {9, 10, 4}, "pad_x:u32=0 pad_y:u32=0", {2, 4, 4}},
    };
    for (const auto& c : kCases) {
        StoredLayer stored = Stored(c.type, c.edits);
        const auto layer = stored.Read();
        layer->Resize({c.input});
        // Must come after the read: applied earlier, the expected padding would already be in the
        // layer and the resize would have nothing to prove.
        stored.Edit(c.padding);
        // Text covers the layer's keys but not its output shapes, so those need the separate check
        // that follows.
        EXPECT_EQ(StoredLayer::Of(*layer).Text(), stored.Text());
        EXPECT_EQ(layer->GetOutputDim(0), c.output) << c.type << ' ' << c.edits;
    }
}

TEST(LayerResize, SomeTypesAlwaysRefuse)
{
    // The title is separate from the type because some messages spell the name differently from
    // the one under which the layer is created.
    const auto expectRefusal = [](const char* type, const std::string& title) {
        EXPECT_RAISES(Stored(type).Read()->Resize({kImage}), 107, title + " layer name L");
    };
    // For these types the message uses the type name unchanged, so it serves as its own title.
    for (const char* type :
         {"BoxWithNMSLimit", "Crop", "CropAndResize", "GRU", "LSTM", "PixelShuffle", "Power", "Proposal", "Reshape",
          "RnnTransformation", "ROIPooling", "Slice", "SubtractMean", "Tile", "Upsample"})
        expectRefusal(type, type);
    // The remaining titles are split into words, as in "SSD Detection Output" for
    // SsdDetectionOutput.
    expectRefusal("BboxTransform", "Bbox Transform");
    expectRefusal("BoxDecoder", "Box Decoder");
    expectRefusal("MultiClassNms", "Multi Class Nms");
    expectRefusal("SsdDetectionOutput", "SSD Detection Output");
}

// A refused resize must be all or nothing: a layer that had stored new padding or one new shape
// before throwing would fail here.
TEST(LayerResize, ARefusalGivesItsReasonAndChangesNothing)
{
    // Serves as one input too many for types that take one, and as one output too many when given
    // as the old shapes.
    const ShapeList two = {kImage, kImage};
    const struct {
        const char* type;
        // The Convolutional row with size_t{1} << 32 gives a width just past the 32-bit range. The
        // shift needs the wide operand, since an int can't be shifted that far.
        ShapeList inputs;
        int code;
        // Several texts quote sizes that follow from the row. The value size 128 of Const equals
        // 16 * 8, the part of the accepted {5, 16, 8} after its first dimension; for kOther that
        // part is 4 * 6 * 16 = 384. FullyConnected flattens in the same way, so {4, 2, 3, 8} and
        // {4, 48} have equal widths.
        const char* text;
        const char* edits = "";
        ShapeList before = {kImage};
    } kCases[] = {
        {"Input", two, 205, "Input layer L input counts 2 !=  output counts 1"},
        {"LRN", two, 205, "LRN layer L input counts 2"},
        {"BatchNorm", {{1, 8, 8, 3}}, 205, "BatchNorm layer L input channels 3 != output channels 16"},
        {"Neuron", {}, 205, "Neuron layer L has incorrectly defined inputs."},
        {"L2Norm", two, 205, "L2Norm layer L expected exactly 1 input, got 2"},
        {"ElementwiseUnaryOp", two, 205, "Elementwise layer L has incorrectly defined multiple inputs."},
        {"Cast", {kOther}, 205, "Cast layer L has incorrectly defined multiple outputs.", "", two},
        {"ElementwiseOp", {kOther, {4, 6, 16}}, 205, "input rank mismatch(4 != 3)"},
        {"ElementwiseOp", {kOther, {2, 5, 6, 16}}, 205, "input dims mismatch(5 != 4)"},
        {"ElementwiseBinaryOp", {kOther}, 205, "Elementwise layer L must have 2 inputs, have 1"},
        {"Scale", {{8, 8, 16}}, 205, "input dimension counts 3 !=  output dimension counts 4"},
        {"Scale", {kOther, {1, 2, 4, 6, 16}}, 205, "counts 4 <  scales dimension counts 5", "-weights"},
        {"Scale", {{2, 4, 4, 32}}, 205, "input dim {2, 4, 4, 32} != scale dim {16}"},
        {"Const", {kOther}, 205, "Layer L  value size = 128 does not match  input dimensions."},
        {"Convolutional", {{1, 9, 9, 4}}, 205, "Convolution layer L input channels can't be changed"},
        {"Convolutional", {{1, 9, 9, 24}}, 205, "input channels", "groups:u32=0"},
        {"Convolutional", {{1, 9, 9, 24}}, 205, "strides", "stride:u32=0"},
        {"Convolutional", {{1, 9, 9, 24}}, 205, "missing a blob", "-weights_0"},
        {"Convolutional", {{1, 9, size_t{1} << 32, 24}}, 205, "too large"},
        {"Deconvolution", {{1, 9, 9, 24}}, 205, "Deconvolution layer L input channels"},
        {"Deconvolution", {{1, 1, 1, 4}}, 205, "negative", "padding_strategy:u8=1 padding:u32=30"},
        {"Pooling", {kOther}, 205, "strides", "stride_y:u32=0"},
        {"Pooling", {kOther}, 205, "negative", "padding_size_strategy:u8=2 size_x:u32=20"},
        {"CrossCorrelation", {kOther}, 205, "needs 2 inputs."},
        {"CrossCorrelation", {{6, 16}, kOther}, 205, "input 0 to be of rank 3"},
        {"FullyConnected", {{4, 48}, {4, 6}}, 107, "FullyConnected layer name L", "", {Dims{10}}},
        {"FullyConnected", {{4, 48}, {4, 7}}, 1004, "input #1 (7) and width of weight matrix (6)", "", {{1, 10}}},
        {"FullyConnected", {{4, 48}, {4, 6}}, 1004, "(9 and height of weight matrix for input #0 (10)", "", {{1, 9}}},
        {"FullyConnected", {{4, 48}}, 205, "has no input 1", "", {{1, 10}}},
        {"ArgMax", {Dims{9}}, 205, "ArgMax layer L axis 1 is out-of-range for input with rank 1."},
        {"Reduction", {{4, 6}}, 205, "Reduction layer L axis 2 is out-of-range"},
        {"Moments", {kOther}, 205, "multiple outputs."},
        {"Topk", {kOther}, 205, "has no output 1"},
        {"MaxY", two, 205, "MaxY layer L has incorrectly defined inputs.", "", two},
        {"Embedding", {{1, 2, 3}, {1, 2, 3}}, 205, ": expected ids rank + params rank <= 5."},
        {"Gather", {{5, 3}, {2, 4}}, 205, "axis 2 is out-of-range", "axis:u64=2"},
        {"Concat", {}, 205, "No input to concat layer L is specified."},
        {"Concat", {{4, 6}}, 205, "Inputs to concat layer L are not specified."},
        {"Concat", {kOther, kOther, {4, 6}}, 203, "Concat layer L: axis (3) is greater than rank of input (2)"},
        {"Permute", {{4, 6, 16}}, 1002, "The order value 3"},
        {"StridedSlice", {kOther}, 205, "Strided Slice layer L input rank does not match strides tensor."},
        {"StridedSlice", {{1, 10, 8}}, 205, "begin and end", "end:i32[]=1,10"},
        {"StridedSlice", {{1, 10, 7}}, 205, "begin index at position 2"},
        {"StridedSlice", {{1, 9, 7}}, 205, "end index at position 1"},
        {"StridedSlice", {{1, 10, 8}}, 205, "negative", "strides:i32[]=1,1,1"},
        {"Pad", {kOther}, 205, "input rank does not match padding tensor."},
        {"HeatmapMaxKeypoint", {kOther}, 205, ": requires exactly 2 inputs, got 1"},
        {"HeatmapMaxKeypoint", {{4, 6, 16}, {1, 4}}, 205, "to be rank 4, got rank 3"},
        {"ExtractGlimpse", {{4, 6, 16}, {4, 2}}, 205, "must take in a 4-dimensional input."},
        {"ExtractGlimpse", {kOther, {2, 2, 1}}, 205, "offsets with rank of 3"},
        {"ExtractGlimpse", {kOther, {1, 2}}, 205, "of [1, 2], expected dimensions is [2, 2]."},
        {"ImageProjectiveTransform", {Dims{8}, Dims{8}}, 205, "first input with of rank 4 or 3 or 2."},
        {"ImageProjectiveTransform", {kOther, {1, 8, 1}}, 205, "second input with of rank 2 or 1."},
        {"ImageProjectiveTransform", {kOther, {1, 8}}, 205, "smallest dimension of 8."},
    };
    for (const auto& c : kCases) {
        // Names the row in a failure of any check below, as these carry no message of their own.
        SCOPED_TRACE(std::string(c.type) + ": " + c.text);
        // Stays unedited after the read, so that it can be the yardstick for the layer's keys once
        // the resize has failed.
        const StoredLayer stored = Stored(c.type, c.edits, c.before);
        const auto layer = stored.Read();
        EXPECT_RAISES(layer->Resize(c.inputs), c.code, c.text);
        EXPECT_EQ(layer->GetOutputDims(), c.before);
        // Writing the layer out again must give the same keys in the same order. This also holds
        // the edits to account: a removed weights key must not reappear, and a zero stride must
        // come back as zero.
        EXPECT_EQ(StoredLayer::Of(*layer).Text(), stored.Text());
    }
}

TEST(LayerResize, AnyCountsAndRanksAreTakenOrRefusedCleanly)
{
    // Starts with the list of no shapes at all. The loops add five single shapes and fifteen
    // pairs, so there are 21 lists and 21 * 21 = 441 combinations of outputs and inputs for each
    // sample.
    std::vector<ShapeList> lists = {{}};
    for (size_t first = 0; first <= 4; ++first) {
        // Parentheses matter: Dims(4, 16) is four dimensions of 16, whereas Dims{4, 16} would be a
        // shape of rank two. With every size equal to 16, rank and count are what vary, and rank
        // zero is included.
        lists.push_back({Dims(first, 16)});
        for (const size_t second : {0, 1, 4})
            lists.push_back({Dims(first, 16), Dims(second, 16)});
    }
    for (const Sample& sample : Samples()) {
        // Passing through the store gives a separate layer, which leaves the sample's own record
        // unresized.
        const auto layer = StoredLayer::Of(*sample.record).Read();
        for (const ShapeList& outputs : lists) {
            for (const ShapeList& inputs : lists) {
                // One layer serves all combinations, so the outputs are set afresh each time.
                // Parameters changed by a successful resize, such as padding, carry over into the
                // next round.
                layer->SetOutputDims(outputs);
                try {
                    // A resize that succeeds is not checked further. Any exception other than the
                    // library's own escapes the handler and fails the test.
                    layer->Resize(inputs);
                } catch (const DlSystem::RuntimeException&) {
                    // An assertion, so that the first broken layer ends the test instead of
                    // repeating itself over hundreds of combinations.
                    ASSERT_EQ(layer->GetOutputDims(), outputs) << layer->GetType();
                }
            }
        }
    }
}

} // namespace
} // namespace test
