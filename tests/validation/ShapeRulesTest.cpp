/*
 * Checks the shape and parameter rules of layers that join, cut, rearrange or resize tensors. Each
 * ExpectRules call takes one base case, a layer l with its in and out shapes, and a table of rows.
 * A row edits that base and gives either kPasses or an error code with a piece of the message.
 * Edits do not carry over between rows, so changing a base changes what every row of its table
 * tests.
 */
#include "RuleTable.h"

namespace test {
namespace {

// clang-format off
TEST(ShapeRules, JoinAndCut)
{
    // Sizes along axis 3 add up, 3 + 5 = 8, and the other axes must equal the output's. Axis 4 is
    // the first value past rank 4.
    ExpectRules<Concat>(WITH(in = {{1, 4, 4, 3}, {1, 4, 4, 5}}, out = {{1, 4, 4, 8}}, l.axis = 3), {
        {WITH(), kPasses},
        {WITH(in.pop_back()), 1003, ": expected at least two inputs, have 1"},
        {WITH(l.axis = 4), 1004, ": concatenation axis must be less than output rank"},
        {WITH(in[1] = {4, 4, 5}), 1002, ": in1 has wrong number of dimensions (3), expected 4"},
        {WITH(in[1][2] = 2), 1004, ": input in1 has size 2 along axis 2, should match output dim (4)"},
        {WITH(out[0][3] = 9), 1004, "along axis 3 is 9 but combined size of input buffers along that axis is 8"},
    });
    // Slice point 3 cuts 8 columns into 0 to 2 and 3 to 7, hence widths 3 and 5. Axis -1 counts
    // from the end and means axis 1; -3 falls before the first axis.
    ExpectRules<Slice>(WITH(in = {{2, 8}}, out = {{2, 3}, {2, 5}}, l.axis = 1, l.slice_points = {3}), {
        {WITH(), kPasses},
        {WITH(l.axis = -1), kPasses},
        {WITH(l.axis = 2), 1004, ": invalid slice axis (2) for 2 dimensional input"},
        {WITH(l.axis = -3), 1004, ": invalid slice axis (-3)"},
        {WITH(l.slice_points = {}), 1002, ": expected one fewer slice points than outputs"},
        {WITH(out[1] = {5}), 1004, ": rank mismatch between input (2) and out1 (1)"},
        {WITH(l.slice_points = {-1}), 1002, "invalid. Slice points cannot be negatives."},
        {WITH(l.slice_points = {8}), 1004, "invalid. slice point 8 falls out of input dim 8 for output name out0"},
        {WITH(out[1][1] = 4), 1004, ": output sizes do not sum to input size along slice axis"},
    });
    // Three offsets line up with the last three axes: 6 + 4 = 10, 6 + 4 = 10 and 8 + 4 = 12 just
    // fit. SIZE_MAX + 4 wraps round to 3, so a check that simply added the two would let that row
    // through.
    ExpectRules<Crop>(WITH(in = {{1, 10, 10, 12}}, out = {{1, 4, 4, 4}}, l.offsets = {6, 6, 8}), {
        {WITH(), kPasses},
        {WITH(l.offsets = {6}), kPasses},
        {WITH(l.offsets.resize(5)), 1004, ": rank mismatch between input (4) and offsets (5)"},
        {WITH(l.offsets[0] = 7), 1004, ": offset plus extent exceeds input size along dimension 0"},
        {WITH(l.offsets[1] = SIZE_MAX), 1004, "along dimension 1"},
        {WITH(l.offsets[2] = 6), 802, ": last offset must be multiple of four"},
        {WITH(in = out = {{1, 1, 1, 1, 8}}, l.offsets = {}), 802, "only supports crop on inputs of rank 4 or less"},
    });
    // Mask 0b0110 drops axes 1 and 2, each one element long, which leaves {2, 4}. Axis 3 runs
    // backwards from 3 to an exclusive end of -1, yielding 3, 2, 1, 0; here -1 is the position
    // before 0, not the last element. An end equal to its begin selects nothing and is refused.
    ExpectRules<StridedSlice>(WITH(in = {{2, 4, 4, 4}}, out = {{2, 4}}, l.parms = {{0, 1, 2, 3}, {2, 2, 3, -1}, {1, 1, 1, -1}, 0b0110}), {
        {WITH(), kPasses},
        {WITH(l.parms.end.pop_back()), 1004, ": begin(4), end(3), and strides(4) arrays must be of same size."},
        {WITH(in[0].pop_back()), 1002, ": size of strides(4) must be equal to the rank of input(3)."},
        {WITH(l.parms.strides[0] = 0), 1002, ": invalid stride for begin and end indices at position 0."},
        {WITH(l.parms.end[0] = 0), 1002, ": invalid stride for begin and end indices at position 0."},
        {WITH(l.parms.end[3] = 3), 1002, ": invalid stride for begin and end indices at position 3."},
        {WITH(l.parms.begin[3] = 4), 1002, ": out-of-range begin index at position 3."},
        {WITH(l.parms.end[3] = -2), 1002, ": out-of-range end index at position 3."},
        {WITH(l.parms.end[0] = 3), 1002, ": out-of-range end index at position 0."},
        {WITH(l.parms.shrink_axis_mask = 1), 1002, ": invalid shrink axis mask"},
        {WITH(l.parms = {{0, 1, 2, 3}, {2, 2, 3, 4}, {1, 1, 1, 1}, 0b1110}), 802, "cannot shrink all non-batch axes"},
    });
    // The index shape replaces axis 1: {2, 9, 3} with {5} gives {2, 5, 3}. Unlike in Slice, axis
    // -1 is refused, and the message shows it as an unsigned 64-bit value. The last two rows
    // change out as well, so that the shapes agree and only the GPU limits fail.
    ExpectRules<Gather>(WITH(in = {{2, 9, 3}, {5}}, out = {{2, 5, 3}}, l.parms.axis = 1), {
        {WITH(), kPasses},
        {WITH(in.pop_back()), 1007, ": expected two inputs, got 1"},
        {WITH(l.parms.axis = -1), 1004, ": invalid axis 18446744073709551615 for 3 dimensional input"},
        {WITH(l.parms.axis = 0), 1004, ": invalid output dimensions for 3 dimensional input"},
        {WITH(in[1] = {5, 1, 1}, out = {{2, 5, 1, 1, 3}}), 802, ": only rank 4 or less supported on GPU"},
        {WITH(in[1] = {5, 1}, out = {{2, 5, 1, 3}}), 802, ": only indices tensor w/rank==1 supported on GPU"},
    });
}

TEST(ShapeRules, Rearrange)
{
    // Only the element count has to match: 1 * 2 * 3 * 4 = 24.
    ExpectRules<Reshape>(WITH(in = {{1, 2, 3, 4}}, out = {{1, 24}}), {
        {WITH(), kPasses},
        {WITH(out[0][1] = 25), 1004, ": tensor size mismatch between input {1, 2, 3, 4} and output {1, 25}"},
    });
    // Output axis i takes input axis order[i], so {2, 3, 4} becomes {4, 2, 3}. The row with {3, 4,
    // 2} holds the shape that the inverse reading would give. The row with a repeated order has a
    // matching out, so only the repeat is wrong.
    ExpectRules<Permute>(WITH(in = {{2, 3, 4}}, out = {{4, 2, 3}}, l.parms.order = {2, 0, 1}), {
        {WITH(), kPasses},
        {WITH(out = {{24}}), 1002, "Layer L output rank 1 doesn't match with input rank 3"},
        {WITH(l.parms.order = {1, 0}), 1002, "Layer L order field size 2 doesn't match with output rank 3"},
        {WITH(l.parms.order[0] = 3), 1002, ": order value 3 must be less than input dimension size 3"},
        {WITH(l.parms.order = {0, 0, 1}, out = {{2, 2, 3}}), 1002, ": order value 0 occurs more than once"},
        {WITH(out = {{3, 4, 2}}), 1002, ": has output shape {3, 4, 2} expected {4, 2, 3}"},
        {WITH(in = out = {{5}}, l.parms.order = {0}), 802, ": input tensor must be 4D, 3D or 2D."},
        {WITH(in = out = {Dims(5, 1)}, l.parms.order = {0, 1, 2, 3, 4}), 802, ": input tensor must be 4D, 3D or 2D."},
    });
    // Depth becomes 12 / 2^2 = 3. The base obeys the shape rules, yet its row expects 1000 for the
    // layer type. 65536 squared is 2^32, which is 0 in 32 bits, so the square needs a wider type
    // to avoid a division by zero.
    ExpectRules<PixelShuffle>(WITH(in = {{1, 2, 2, 12}}, out = {{1, 4, 4, 3}}, l.upscale_factor = 2), {
        {WITH(), 1000, "of type PixelShuffle"},
        {WITH(l.upscale_factor = 0), 1002, ": upscale factor could not be 0"},
        {WITH(in[0][3] = 10), 1002, ": input depth should be evenly divisible by upscale^2"},
        {WITH(l.upscale_factor = 65536), 1002, ": input depth should be evenly divisible by upscale^2"},
    });
}

TEST(ShapeRules, Grow)
{
    // Each pair pads the two ends of one axis: 1 + 2 + 0 = 3 and 2 + 3 + 3 = 8.
    ExpectRules<Pad>(WITH(in = {{2, 3}}, out = {{3, 8}}, l.parms.paddings = {{1, 0}, {2, 3}}), {
        {WITH(), kPasses},
        {WITH(l.parms.padding_type = PaddingType::Reflect), kPasses},
        {WITH(out = {{1, 3, 8}}), 1004, ": invalid 3 dimensional output tensor for 2 dimensional input"},
        {WITH(l.parms.paddings.pop_back()), 1004, ": invalid 1 padding tensor for 2 dimensional input"},
        {WITH(out[0][1] = 7), 1004, ": invalid output dimensions for 2 dimensional input"},
        {WITH(l.parms.padding_type = PaddingType::Zero), 1001, "Layer L only supports constant and reflect padding."},
    });
    // Each axis grows by its multiple: 3 * 2 = 6 and 2 * 1 = 2. The rank 5 row also sets five
    // multiples, so that the rank rule holds and the GPU limit is what fails.
    ExpectRules<Tile>(WITH(in = {{3, 2}}, out = {{6, 2}}, l.parms.multiples = {2, 1}), {
        {WITH(), kPasses},
        {WITH(l.parms.multiples = {}), 1002, ": axes array must have more than one element."},
        {WITH(l.parms.multiples = {2}), 1004, ": multiples array size (1) must be equal to input rank (2)"},
        {WITH(l.parms.multiples[1] = 0), 1004, ": invalid value 0 for input with rank 2"},
        {WITH(l.parms.multiples[1] = 2), 1004, ": invalid output dimensions"},
        {WITH(in = out = {Dims(5, 1)}, l.parms.multiples.assign(5, 1)), 802, ": only rank 4 or less supported on GPU"},
    });
    // The second input holds positions and must have the shape of the first; sparse_mode lets it
    // be left out.
    ExpectRules<Upsample>(WITH(in = {{1, 2, 2, 4}, {1, 2, 2, 4}}, out = {{1, 4, 4, 4}}), {
        {WITH(), kPasses},
        {WITH(in.pop_back(), l.sparse_mode = true), kPasses},
        {WITH(in = {}), 1002, ": requires at least one input"},
        {WITH(out[0][3] = 8), 1004, ": mismatch between input depth and output depth"},
        {WITH(l.parms.pad_y = -1), 1001, ": rectangular upsample not supported"},
        {WITH(in.pop_back()), 1002, ": requres exactly two inputs"},
        {WITH(in[1][1] = 1), 1004, "and positions {1, 1, 2, 4}"},
        {WITH(l.parms.padding_size_strategy = PaddingSizeStrategy::Asymmetric), 1002, ": upsample does not support"},
    });
    // The input must stay one row high: that passes in the base's resize mode but is below the
    // minimum of 2 for NearestNeighbor.
    ExpectRules<Scaling>(WITH(in = {{1, 1, 8, 3}}, out = {{1, 4, 4, 3}}), {
        {WITH(), kPasses},
        {WITH(l.parms.resize_mode = ResizeMode::NearestNeighbor), 1002, "height must be greater than or equal 2"},
        {WITH(out[0][3] = 4), 1004, ": mismatch between input depth and output depth"},
    });
}
// clang-format on

} // namespace
} // namespace test
