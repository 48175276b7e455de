/*
 * Checks the rules for layers that shrink, select from or look up along dimensions of their input.
 * In most tables the expected output shape is worked out from the input and the parameters, so a
 * row that changes one side alone ends in a dimension mismatch. To reach another rule, a row has
 * to change the output along with the input or parameter. The codes tell general rules from the
 * GPU's own limits, which answer with 802.
 */
#include "RuleTable.h"

namespace test {
namespace {

// clang-format off
TEST(ReductionRules, Pooling)
{
    // Input and output must agree in rank and depth, while height and width may shrink.
    // MaxWithPositions needs a second output buffer, which the base does not have.
    ExpectRules<Pooling>(WITH(in = {{1, 8, 8, 3}}, out = {{1, 4, 4, 3}}), {
        {WITH(), kPasses},
        {WITH(out = {{4, 4, 3}}), 1004, ": rank mismatch between input (4) and output (3)"},
        {WITH(out[0][3] = 4), 1004, ": mismatch between input depth (3) and output depth (4)"},
        {WITH(l.parms.type = PoolingType::MaxWithPositions), 1002, ": expected two output buffers, have 1"},
        {WITH(l.parms.size_x = 0), 1002, ": pool width must be greater than 0"},
        {WITH(l.parms.size_y = -1), 1002, ": pool height must be greater than 0"},
        {WITH(l.parms.stride_y = 0), 1002, ": stride must be greater than  0"},
    });
}

TEST(ReductionRules, Selections)
{
    // Axis 3 is dropped, so {1, 8, 8, 16} gives {1, 8, 8}; with keep_dims it would be {1, 8, 8,
    // 1}. Reducing the only axis of {10} gives {1}, not an empty shape. A batch of 2 is fine when
    // axis 0 is reduced and refused by the GPU otherwise. In the rank 5 row the output copies the
    // input before the extra dimension is added, so the edits must stay in that order.
    ExpectRules<ArgMax>(WITH(in = {{1, 8, 8, 16}}, out = {{1, 8, 8}}, l.parms.axis = 3), {
        {WITH(), kPasses},
        {WITH(in = {{10}}, out = {{1}}, l.parms.axis = 0), kPasses},
        {WITH(in[0][0] = 2, out = {{8, 8, 16}}, l.parms.axis = 0), kPasses},
        {WITH(l.parms.op = ArgReductionOpType::Invalid), 1004, ": invalid operation 255"},
        {WITH(l.parms.axis = 4), 1004, ": invalid axis 4 for 4 dimensional input"},
        {WITH(l.parms.keep_dims = true), 1004, ": invalid output dimensions for 4 dimensional input"},
        {WITH(out = in, in[0].push_back(2), l.parms.axis = 4), 802, ": axis must be less than 4"},
        {WITH(in[0][0] = out[0][0] = 2), 802, ": batch dimension greater than 1 only allowed for batch axis"},
    });
    // Only the last dimension changes, from 8 to k, for values and indices alike. k = 8 is the
    // largest allowed value. The rows for 0 and 9 resize the output to match, so that only the
    // range of k is wrong. A first dimension of 2 passes at rank 2 but not at rank 4.
    ExpectRules<Topk>(WITH(in = {{2, 8}}, out = {{2, 3}, {2, 3}}, l.parms.k = 3), {
        {WITH(), kPasses},
        {WITH(l.parms.k = 8, out = {in[0], in[0]}), kPasses},
        {WITH(in = {{2, 4, 4, 8}}), 1004, ": batch dimension equal to 1 is supported."},
        {WITH(l.parms.k = 0, out = {{2, 0}}), 1004, ": k (0) must be between 1 and the last input dimension (8)"},
        {WITH(l.parms.k = 9, out = {{2, 9}}), 1004, ": k (9) must be"},
        {WITH(l.parms.k = 4), 1004, ": invalid output dimensions for 2 dimensional input"},
        {WITH(out[1] = {2, 2}), 1004, "between values {2, 3} and indices {2, 2}"},
    });
    // The output is the shape of the indices followed by the table's row length: {2, 5} and {1000,
    // 64} give {2, 5, 64}. Putting 1000 last takes the wrong table dimension.
    ExpectRules<Embedding>(WITH(in = {{2, 5}, {1000, 64}}, out = {{2, 5, 64}}, l.strategy = 1), {
        {WITH(), 1000, "of type Embedding"},
        {WITH(in.push_back({1})), 1002, ": only 2 input can be specified to op 3"},
        {WITH(out[0].resize(5)), 1002, ": output rank must be less than or equal to 4"},
        {WITH(in[1] = out[0] = {}), 1002, ": table input has wrong number of dimensions (0)"},
        {WITH(out[0][2] = 1000), 1002, ": output dimensions incorrect"},
        {WITH(l.strategy = 2), 1001, ": unsupported partition strategy"},
    });
}

TEST(ReductionRules, Reductions)
{
    // The axes need not be sorted: {2, 1} turns {1, 8, 8, 16} into {1, 16}. Reducing all four
    // gives {1}. The last row appends 2 to both shapes, which keeps them consistent and leaves
    // only the GPU's rank limit.
    ExpectRules<Reduction>(WITH(in = {{1, 8, 8, 16}}, out = {{1, 16}}, l.parms.axes = {2, 1}), {
        {WITH(), kPasses},
        {WITH(l.parms.axes = {0, 1, 2, 3}, out = {{1}}), kPasses},
        {WITH(l.parms.axes = {}), 1002, ": axes array must have more than one element."},
        {WITH(l.parms.axes.resize(5)), 1004, ": axes array size (5) must be less than or equal to input rank (4)"},
        {WITH(l.parms.axes = {1, 4}), 1004, ": invalid axis 4 for input with rank 4"},
        {WITH(l.parms.keep_dims = true), 1004, ": invalid output dimensions"},
        {WITH(in[0].push_back(2), out[0].push_back(2)), 802, ": reduction supports a maximum input rank of 4 on GPU."},
    });
    // An empty axes list has no rule of its own here, unlike in Reduction; it fails because {1,
    // 16} is no longer the right output.
    ExpectRules<Moments>(WITH(in = {{1, 8, 8, 16}}, out = {{1, 16}}, l.parms.axes = {1, 2}), {
        {WITH(), 1000, "of type Moments"},
        {WITH(l.parms.axes.resize(5)), 1004, "axes with dimension5, which is greater than input dimension of4."},
        {WITH(l.parms.axes = {4}), 1004, ": invalid axes value 4, axes values should be between 0 and 3."},
        {WITH(l.parms.axes = {}), 1004, ": invalid output dimensions"},
    });
    // Only the first dimension collapses, from 5 to 1; 7 and 3 must carry over unchanged.
    ExpectRules<MaxY>(WITH(in = {{5, 7, 3}}, out = {{1, 7, 3}}), {
        {WITH(), 1000, "of type MaxY"},
        {WITH(out[0][1] = 6), 1004, ": input and output dimensions should match in all but first dimension"},
        {WITH(out[0][0] = 2), 1002, ": output height should be 1."},
    });
}
// clang-format on

} // namespace
} // namespace test
