/*
 * Checks that weights and biases fit the input and output shapes of their layers, and that packed
 * data stays within an image limit of 16384; two correlation layers without weights are covered
 * too. Filter and Matrix set a layer, its shapes and its weights together, so that a base case
 * agrees with itself. A row then breaks one part by hand, or calls the helper again to move the
 * whole case to another size. Edits in a row run in order, so those written after a helper call
 * adjust what it built.
 */
#include "RuleTable.h"

namespace test {
namespace {

// A window of one side, or of a width and a height.
struct Window {
    // Not explicit, so that a row can pass a plain 3 to Filter and get a 3 x 3 window.
    Window(size_t side) : width(side), height(side) {}
    // Width comes first here but height comes first in the weights: {65, 63} makes weights that
    // start with 63, 65.
    Window(size_t w, size_t h) : width(w), height(h) {}
    size_t width;
    size_t height;
};

// A kernel over an 8 x 8 image.
void Filter(Convolutional& l, ShapeList& in, ShapeList& out, Window window, size_t depth, size_t filters,
            size_t groups = 1)
{
    in = {{1, 8, 8, depth}};
    // The output stays 8 x 8 whatever the window or stride. The rules do not tie the two together:
    // the Deconvolution row with stride 3 passes with this same output.
    out = {{1, 8, 8, filters}};
    l.parms.kernel_size = static_cast<int32_t>(window.width);
    l.parms.kernel_size_y = static_cast<int32_t>(window.height);
    l.parms.output_depth = filters;
    // Also a divisor below, so groups must not be 0 here; rows that test 0 set it after the call.
    l.parms.groups = groups;
    // Asks for the real type behind the reference, because a Deconvolution divides the other
    // weight axis by groups. With depth 8, 16 filters and 2 groups, a 3 x 3 convolution gets {3,
    // 3, 4, 16} and a deconvolution {3, 3, 8, 8}.
    const bool transposed = dynamic_cast<Deconvolution*>(&l) != nullptr;
    l.weights = {Shaped(
        {window.height, window.width, transposed ? depth : depth / groups, transposed ? filters / groups : filters})};
    // One value for each filter, not divided by groups.
    l.bias = Shaped({filters});
}

// Sets up a layer with a single input, whose first dimension should be 1: the matrix width is
// taken from the whole input, while the rule leaves the batch out. That is why {5, 3136} passes
// with the weights made for {1, 7, 7, 64}.
void Matrix(FullyConnected& l, ShapeList& in, ShapeList& out, const Dims& input, size_t units)
{
    in = {input};
    out = {{1, units}};
    // Outputs come first, then inputs: 10 units over 7 * 7 * 64 = 3136 values give {10, 3136}. The
    // row with {3136, 10} swaps them.
    l.weights = {Shaped({units, DimSize(input)})};
    l.bias = Shaped({units});
}

// clang-format off
TEST(WeightRules, Convolutional)
{
    // Both depths must divide by 4 * groups, here 8, so a depth of 6 fails; depthwise is exempt
    // unless it uses Reflect padding. A kernel_size_y of 0 stands for the width, but kernel_size
    // itself may not be 0. The bias of 2^32 + 16 equals 16 in its low 32 bits, so a narrowed
    // comparison would accept it. Channels are packed in fours: 65540 / 4 = 16385 is one too many,
    // 65536 / 4 = 16384 just fits. Filter size times depth is not packed: 3 * 3 * 8000 = 72000.
    ExpectRules<Convolutional>(WITH(Filter(l, in, out, 3, 8, 16, 2)), {
        {WITH(), kPasses},
        {WITH(l.parms.kernel_size_y = 0), kPasses},
        {WITH(in.push_back(in[0])), 1002, "Layer L: wrong number of input buffers (2), expected 1;"},
        {WITH(in = {{8, 8}}), 1002, "Layer L: input has wrong number of dimensions (2), expected minimum 3;"},
        {WITH(out = {}), 1002, ": missing dimensions of output 0"},
        {WITH(l.parms.groups = 0), 1002, ": group parameter should be greater than 0"},
        {WITH(l.parms.groups = -2), 1002, ": group parameter should be greater than 0"},
        {WITH(in[0][3] = 9), 1002, ": input depth should be evenly divisible by group parameter"},
        {WITH(out[0][3] = 15), 1002, ": output depth should be evenly divisible by group parameter"},
        {WITH(out[0][3] = 32), 1004, ": mismatch between number of filters and output depth"},
        {WITH(l.parms.kernel_size = 0), 1002, ": filter size must be positive"},
        {WITH(l.parms.stride = 0), 1002, ": stride must be positive"},
        {WITH(l.weights = {}), 1003, ": missing convolutional weights"},
        {WITH(l.weights = {nullptr}), 1003, ": weights are null"},
        {WITH(l.weights = {Shaped({3, 3, 4})}), 1002, ": expected 4 dimensions for weights, have 3"},
        {WITH(l.weights = {Shaped({5, 3, 4, 16})}), 1004, "for kernel size, expected 5x3 got 3x3"},
        {WITH(l.weights = {Shaped({3, 3, 8, 16})}), 1002, ": weights have wrong number of input channels"},
        {WITH(l.weights = {Shaped({3, 3, 4, 8})}), 1002, ": weights have wrong number of output filters"},
        {WITH(l.bias = nullptr), 1003, ": missing convolutional bias term"},
        {WITH(l.bias = Shaped({(size_t{1} << 32) + 16})), 1004, ": size of convolutional bias term does not match"},
        {WITH(l.parms.padding_strategy = PaddingSizeStrategy::Asymmetric), 1002, ": convolution does not support asym"},

        {WITH(Filter(l, in, out, 3, 3, 5)), kPasses},
        {WITH(Filter(l, in, out, 3, 3, 3, 3)), kPasses}, // depthwise
        {WITH(Filter(l, in, out, 3, 3, 3, 3), l.parms.padding_mode = PaddingType::Reflect), 803, ": input depth must"},
        {WITH(Filter(l, in, out, 3, 6, 8, 2)), 803, ": input depth must be divisible by 4 * number of groups"},
        {WITH(Filter(l, in, out, 3, 8, 6, 2)), 803, ": output depth must be divisible by 4 * number of groups"},

        {WITH(Filter(l, in, out, 1, 4, 65540), out[0][2] = 0), 803,
         ": number of output channels per group = 16385 exceeds maximum image height = 16384 for Tavrin G17;"},
        {WITH(Filter(l, in, out, 1, 4, 65536), out[0][2] = 1), kPasses},
        {WITH(Filter(l, in, out, 3, 8000, 64)), 803, ": filter size * input depth = 72000 exceeds maximum image width"},
        {WITH(out[0][1] = 16385), 802, "Layer L : output height = 16385"},
    });
}

// A stride equal to the filter size passes and a larger one fails. With kernel_size_y at 0 the
// height counts as 3, so a stride_y of 4 is refused as well.
TEST(WeightRules, Deconvolution)
{
    // The size rows sit around the limit of 16384. For 1 x 1, 257 filters round up to 65 fours,
    // and 65 * 256 = 16640. For 3 x 3, 129 * 128 = 16512. For large windows, 4 * 64 * 64 = 16384
    // still fits and 4 * 65 * 65 = 16900 does not. With two groups, 9 * 9 * (2048 / 2 / 4) =
    // 20736.
    ExpectRules<Deconvolution>(WITH(Filter(l, in, out, 3, 8, 16, 2)), {
        {WITH(), kPasses},
        {WITH(l.parms.stride = l.parms.stride_y = 3), kPasses},
        {WITH(out = {{8, 8, 16}}), 1004, ": rank mismatch between input (4) and output (3)"},
        {WITH(l.parms.groups = 0), 1002, ": group parameter should be greater than 0"},
        {WITH(l.parms.stride = 0), 1002, ": stride must be positive"},
        {WITH(l.weights = {nullptr}), 1002, ": parameter weights is null"},
        {WITH(l.parms.kernel_size = 2), 1004, "for kernel size expected 3x3 got 3x2"},
        {WITH(l.weights = {Shaped({3, 3, 4, 16})}), 1002, ": weights have wrong number of input channels"},
        {WITH(l.bias = Shaped({8})), 1004, ": size of convolutional bias term"},
        {WITH(l.parms.dilation_y = 2), 1001, ": dilated deconvolution not supported"},
        {WITH(l.parms.padding_strategy = PaddingSizeStrategy::Asymmetric), 1002, ": deconvolution does not support"},
        {WITH(l.parms.stride = 4), 803, ": filter size must be greater than stride"},
        {WITH(l.parms.kernel_size_y = 0, l.parms.stride_y = 4), 803, ": filter size must be greater than stride"},

        // One row for each layout of the weights.
        {WITH(Filter(l, in, out, 1, 256, 257)), 802, ": weights = 16640 exceed maximum image width = 16384 for"},
        {WITH(Filter(l, in, out, 3, 512, 513)), 802, ": weights = 16512 exceed maximum image height = 16384 for"},
        {WITH(Filter(l, in, out, 64, 4, 4)), kPasses},
        {WITH(Filter(l, in, out, 65, 4, 4)), 802, ": weights = 16900 exceed maximum image width = 16384 for"},
        {WITH(Filter(l, in, out, {65, 63}, 4, 4)), kPasses}, // 4 * 65 * 63 = 16380 pixels
        {WITH(Filter(l, in, out, {63, 65}, 4, 4)), kPasses},
        {WITH(Filter(l, in, out, 9, 2048, 8, 2)), 802, ": weights = 20736 exceed maximum image width"},
    });
}

TEST(WeightRules, FullyConnected)
{
    // The row without inputs clears the weights too, so that the counts agree and the missing
    // input is what gets reported. A rank 1 input leaves size 0 once the batch is taken off, and a
    // bias of rank 0 still counts as one element. In the limit rows, 100000 / 4 = 25000 is too
    // wide either as a flat input or, for the image-shaped input, as weights; 16385 units round up
    // to 16388.
    ExpectRules<FullyConnected>(WITH(Matrix(l, in, out, {1, 7, 7, 64}, 10)), {
        {WITH(), kPasses},
        {WITH(in = {{5, 3136}}, out = {{5, 10}}), kPasses},
        {WITH(in.push_back({1, 3}), l.weights.push_back(Shaped({10, 3}))), kPasses},
        {WITH(in = {}, l.weights = {}), 1002, ": requires at least one input"},
        {WITH(in.push_back({1, 3})), 1004, ": expected same number of weight matrices (1) and inputs (2)"},
        {WITH(l.weights = {nullptr}), 1003, ": missing weights set for input in0"},
        {WITH(l.weights = {Shaped({10})}), 1002, ": weights set for input in0 has wrong rank (expected 2)"},
        {WITH(l.weights = {Shaped({3136, 10})}), 1004, "size of input in0 (3136) and width of weight matrix (10)"},
        {WITH(in = {{3136}}), 1004, "size of input in0 (0)"},
        {WITH(out[0][1] = 9), 1004, "output features (9 and height of weight matrix for input in0 (10)"},
        {WITH(l.bias = nullptr), 1002, ": parameter bias is null"},
        {WITH(l.bias = Shaped({})), 1004, ": mismatch between output size (10) and size of bias (1)"},
        {WITH(Matrix(l, in, out, {1, 100000}, 4)), 802, " : input width (packed) = 25000 exceeds maximum image width"},
        {WITH(Matrix(l, in, out, {1, 100, 100, 10}, 4)), 802, ": weights = 25000 exceed maximum image width"},
        {WITH(Matrix(l, in, out, {1, 20000}, 16385)), 802, ": weights = 16388 exceed maximum image height"},
    });
}

TEST(WeightRules, BatchNormAndCorrelations)
{
    // The bias {2, 3} passes because only its element count, 6, is compared. Input and output must
    // agree in shape, not just in count, so {1, 6} fails.
    ExpectRules<BatchNorm>(WITH(in = out = {{6}}, l.weights = {Shaped({6})}, l.bias = Shaped({2, 3})), {
        {WITH(), kPasses},
        {WITH(out = {{1, 6}}), 1004, "Layer L: dimensions mismatch between input {6} and output {1, 6};"},
        {WITH(l.compute_stats = true), 1002, "(1), expected minimum 3"},
        {WITH(l.weights = {nullptr}), 1003, "Layer L missing scale factors"},
        {WITH(l.weights = {Shaped({5})}), 1004, ": scale factors should have same size as input depth"},
        {WITH(l.bias = nullptr), 1003, "Layer L missing bias factors"},
        {WITH(l.bias = Shaped({5})), 1004, ": bias factors should have same size as input depth"},
    });
    // Shape errors are still reported for this type, although a well-formed case ends in 1000.
    ExpectRules<Correlation>(WITH(in = {{4, 4, 8}, {4, 4, 8}}, out = {{1}}), {
        {WITH(), 1000, "Layer L of type Correlation not supported by GPU runtime;"},
        {WITH(in.pop_back()), 1002, ": at least two inputs required, have 1"},
        {WITH(in[1][0] = 5), 1004, "between inputA {4, 4, 8} and inputB {5, 4, 8}"},
    });
    // The filter input has no batch axis, hence rank 3 with its depth on axis 2. Sliding 4 over 16
    // gives 16 - 4 + 1 = 13 positions.
    ExpectRules<CrossCorrelation>(WITH(in = {{1, 16, 16, 32}, {4, 4, 32}}, out = {{1, 13, 13, 1}}), {
        {WITH(), kPasses},
        {WITH(in.push_back({1})), 1002, ": expected exactly two inputs"},
        {WITH(in[1] = {4, 32}), 1002, ": filter input has wrong number of dimensions"},
        {WITH(in[1][2] = 16), 1004, ": mismatch between input depth and filter input depth"},
    });
}

TEST(WeightRules, Recurrent)
{
    // The second weight dimension holds four times the cell size: 48 / 4 = 12 passes, while 24 / 4
    // = 6 is not divisible by 4. Missing weights give no cell size and end in the same message.
    ExpectRules<LSTM>(WITH(in = {{1, 10, 16}}, out = {{1, 10, 12}}, l.x_gates_weights = Shaped({16, 48})), {
        {WITH(), kPasses},
        {WITH(in.resize(5), out.resize(4)), kPasses},
        {WITH(in.resize(6)), 1002, ": expected between 1 and 5 inputs"},
        {WITH(out.resize(5)), 1002, ": expected between 1 and 3 outputs"},
        {WITH(out = {}), 1002, ": expected between 1 and 3 outputs"},
        {WITH(in = {{2, 16}}), 802, ": LSTM only supports batch size of 1 on GPU runtime"},
        {WITH(in = {{1, 18}}), 802, "only supports input sizes divisible by 4"},
        {WITH(l.x_gates_weights = Shaped({16, 4 * 6})), 802, "only supports cell sizes divisible by 4"},
        {WITH(l.x_gates_weights = nullptr), 802, "only supports cell sizes divisible by 4"},
    });
    // All three gates start from the same tensors: input weights {6, 8}, recurrent weights {8, 8}
    // and bias {8}. Rows replace a pointer in one gate rather than change the tensor behind it, so
    // the other two gates stay valid. Unlike in BatchNorm, the bias must have rank 1: {1, 8} has
    // eight elements and is still refused.
    ExpectRules<GRU>(WITH(in = {{1, 10, 6}}, out = {{1, 10, 8}},
                          l.state_gate = l.forget_gate = l.control_gate = {Shaped({6, 8}), Shaped({8, 8}), Shaped({8})}), {
        {WITH(), 1000, "of type GRU"},
        {WITH(out = {{10, 8}}), 1002, ": output has wrong number of dimensions (2), expected 3;"},
        {WITH(l.state_gate.recweights = nullptr), 1002, ": parameter state recurrent weights is null"},
        {WITH(l.forget_gate.weights = Shaped({6, 6})), 1002, "weights dimensions 1 to match output depth, actual 6 vs 8"},
        {WITH(l.forget_gate.recweights = Shaped({6, 8})), 1002, "weights dimensions 0 to match output depth"},
        {WITH(l.control_gate.bias = nullptr), 1002, ": parameter control bias is null"},
        {WITH(l.control_gate.bias = Shaped({1, 8})), 1002, ": bias has wrong number of dimensions (2), expected 1"},
    });
    // Weights are input by output here, {6, 8}, the reverse of FullyConnected. The last row casts
    // 6 to ActFunc to get a value that the rule must reject as no valid function.
    ExpectRules<RnnTransformation>(WITH(in = {{1, 5, 6}}, out = {{1, 5, 8}}, l.weights = Shaped({6, 8}), l.bias = Shaped({8})), {
        {WITH(), 1000, "of type RnnTransformation"},
        {WITH(l.weights = Shaped({8, 6})), 1002, ": expected weights dimensions 0 to match input depth, actual 8 vs 6"},
        {WITH(l.bias = Shaped({})), 1004, ": bias size should equal output depth Bias size: 1"},
        {WITH(l.activation.type = ActivationFunction::ActFunc{6}), 1002, "refers to invalid function6"},
    });
}
// clang-format on

} // namespace
} // namespace test
