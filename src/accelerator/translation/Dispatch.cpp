// Which builder translates which operation, and how many operands that operation may have.
#include "accelerator/translation/Builder.h"

#include <algorithm>
#include <climits>

namespace mvx::velto::gpu {
namespace {

using DlSystem::PoolingType;
using DlSystem::UnaryOpType;
using Op = OperationType;

// An inclusive range. The constructor from one number is not explicit, so that a table row can
// give a bare 1 for "exactly one" and {2, 3} for "two or three".
struct Count {
    constexpr Count(int exactly) : least(exactly), most(exactly) {}
    constexpr Count(int least, int most) : least(least), most(most) {}
    bool Allows(int count) const { return least <= count && count <= most; }

    int least;
    int most;
};

// One row of the table. The builder is a plain function pointer, which keeps the row a constant
// expression and means that a builder's fixed arguments, such as a pooling type, must be written
// into the row's call.
struct Route {
    OperationType code;
    Count inputs;
    Count outputs;
    OSL (*builder)(GraphTranslation&, PseudoOperation&, NetworkDescriptor&);
};

// Pastes the call after `translation.`, so its arguments can use the lambda's own `op` and `net`.
// The lambda must capture nothing, or it would not convert to the function pointer in Route. The
// commas inside the call's parentheses do not split the macro's argument.
#define CALL(call)                                                                                                     \
    [](GraphTranslation& translation, PseudoOperation& op, NetworkDescriptor& net) { return translation.call; }

// CAST and MINIMUM are translated, but the validator refuses their records.
// clang-format off
constexpr Route kRoutes[] = {
    // code                            inputs        outputs
    {Op::ABS,                          1,            1, CALL(unary(op, net, "abs", UnaryOpType::Abs))},
    {Op::ADD,                          {2, 3},       1, CALL(add(op, net))},
    {Op::ARGMAX,                       2,            1, CALL(argmax(op, net))},
    {Op::ARGMIN,                       2,            1, CALL(argmin(op, net))},
    {Op::AVERAGE_POOL_2D,              {7, 11},      1, CALL(pooling(op, net, PoolingType::Average))},
    {Op::CAST,                         1,            1, CALL(cast(op, net))},
    {Op::CONCATENATION,                {2, INT_MAX}, 1, CALL(concat(op, net))},
    {Op::CONV_2D,                      {7, 13},      1, CALL(conv(op, net))},
    {Op::DEPTHWISE_CONV_2D,            {8, 14},      1, CALL(depthwiseConv(op, net))},
    {Op::DEQUANTIZE,                   1,            1, CALL(dequantize(op, net))},
    {Op::EXP,                          1,            1, CALL(unary(op, net, "exp", UnaryOpType::Exp))},
    {Op::FLOOR,                        1,            1, CALL(unary(op, net, "floor", UnaryOpType::Floor))},
    {Op::FULLY_CONNECTED,              4,            1, CALL(fullyConnected(op, net))},
    {Op::L2_NORMALIZATION,             {1, 2},       1, CALL(l2norm(op, net))},
    {Op::L2_POOL_2D,                   {7, 11},      1, CALL(pooling(op, net, PoolingType::L2))},
    {Op::LOCAL_RESPONSE_NORMALIZATION, {5, 6},       1, CALL(lrn(op, net))},
    {Op::LOG,                          1,            1, CALL(unary(op, net, "log", UnaryOpType::Log))},
    {Op::LOGISTIC,                     1,            1, CALL(logistic(op, net))},
    {Op::LSTM,                         {23, 27},     4, CALL(lstm(op, net))},
    {Op::MAX_POOL_2D,                  {7, 11},      1, CALL(pooling(op, net, PoolingType::Max))},
    {Op::MAXIMUM,                      2,            1, CALL(max(op, net))},
    {Op::MINIMUM,                      2,            1, CALL(min(op, net))},
    {Op::MUL,                          3,            1, CALL(mul(op, net))},
    {Op::NEG,                          1,            1, CALL(unary(op, net, "neg", UnaryOpType::Neg))},
    {Op::PAD,                          2,            1, CALL(pad(op, net))},
    {Op::PRELU,                        2,            1, CALL(broadcastPrelu(op, net))},
    {Op::RELU,                         1,            1, CALL(relu(op, net))},
    {Op::RELU1,                        1,            1, CALL(clamp(op, net, -1.0F, 1.0F))},
    {Op::RELU6,                        1,            1, CALL(clamp(op, net, 0.0F, 6.0F))},
    {Op::RESHAPE,                      2,            1, CALL(reshape(op, net))},
    {Op::RESIZE_BILINEAR,              {3, 6},       1, CALL(resize(op, net))},
    {Op::ROI_ALIGN,                    10,           1, CALL(roialign(op, net))},
    {Op::RSQRT,                        1,            1, CALL(unary(op, net, "rsqrt", UnaryOpType::Rsqrt))},
    {Op::SIN,                          1,            1, CALL(unary(op, net, "sin", UnaryOpType::Sin))},
    {Op::SOFTMAX,                      {2, 3},       1, CALL(softmax(op, net))},
    {Op::SPLIT,                        3, {1, INT_MAX}, CALL(split(op, net))},
    {Op::SQRT,                         1,            1, CALL(unary(op, net, "sqrt", UnaryOpType::Sqrt))},
    {Op::SQUEEZE,                      {1, 2},       1, CALL(squeeze(op, net))},
    {Op::SUB,                          3,            1, CALL(sub(op, net))},
    {Op::TANH,                         1,            1, CALL(tanh(op, net))},
    {Op::TILE,                         2,            1, CALL(tile(op, net))},
    {Op::TOPK_V2,                      2,            2, CALL(topk(op, net))},
    {Op::TRANSPOSE,                    {1, 2},       1, CALL(transpose(op, net))},
};
// clang-format on

#undef CALL

} // namespace

// Sends one operation to its builder and returns the builder's level unchanged. The
// pseudo-operations for inputs, outputs and transposes are handled by kind, before the table is
// searched by code. There are two ways to fail: a returned level for something unknown, and a
// refusal from REQUIRE, which is not caught here, so the caller has to deal with both.
OSL GraphTranslation::dispatch(PseudoOperation& op, NetworkDescriptor& net)
{
    // Comes first because everything after it relies on the operation's contents.
    REQUIRE(op.wellFormed());
    switch (op.kind()) {
    case PseudoOpType::Input: return createInput(op, net);
    case PseudoOpType::Output: return createOutput(op, net);
    // Shares its builder with the host's own TRANSPOSE, which arrives through the table, so a
    // change to that builder affects both.
    case PseudoOpType::Transpose: return transpose(op, net);
    case PseudoOpType::Operation: break;
    default: DEBUG_LOG(VELTO_GPU, ERROR, "Unknown pseudo-op type"); return OSL::UNSUPPORTED;
    }

    // The first row with a matching code wins, so a second row for the same code would never be
    // reached. To support another operation, add a row with its counts and its call.
    const Route* route = std::find_if(std::begin(kRoutes), std::end(kRoutes),
                                      [&](const Route& candidate) { return candidate.code == op.code(); });
    // An operation without a row is reported as unsupported by its level and a debug message, not
    // by a refusal.
    if (route == std::end(kRoutes)) {
        DEBUG_LOG(VELTO_GPU, DEBUG1, "Unsuported operation with type %u", DlSystem::ToCode(op.code()));
        return OSL::UNSUPPORTED;
    }
    // Builders rely on these checks. They may read inputs below the row's lower bound without
    // asking whether they exist, but must test for those above it, as `add` does for its third
    // input. Lowering a bound in the table therefore means looking through the builder too. For
    // CONV_2D, {7, 13} lets 7 and 13 inputs pass and refuses 6 and 14.
    REQUIRE(route->inputs.Allows(op.inputCount()));
    REQUIRE(route->outputs.Allows(op.outputCount()));
    // The table's functions are not members, so the translation is passed along explicitly.
    return route->builder(*this, op, net);
}

} // namespace mvx::velto::gpu
