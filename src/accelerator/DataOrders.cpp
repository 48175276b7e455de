// The members of the pseudo graph's classes that carry tensors in another data order than the host's. Translation does
// not run this pass: it takes every operation in the host's order, and the builders refuse NCHW.
#include "accelerator/PseudoGraph.h"
#include "accelerator/Refusal.h"

#include <algorithm>
#include <numeric>

namespace mvx::velto::gpu {
namespace {

// Dimension i of the result is dimension permutation[i] of the source.
using Permutation = std::vector<int32_t>;

// Gives the axes that lead to the named order from the other one, so the tensor must not be in
// that order yet. From NCHW, {0, 2, 3, 1} turns {1, 3, 224, 224} into {1, 224, 224, 3}. A named
// order gives four axes whatever the rank, and Permuted refuses a shape of another rank.
Permutation PermutationTo(DataOrder order, size_t rank)
{
    if (order == DataOrder::Nhwc)
        return {0, 2, 3, 1};
    if (order == DataOrder::Nchw)
        return {0, 3, 1, 2};
    Permutation identity(rank);
    std::iota(identity.begin(), identity.end(), 0);
    return identity;
}

Dims Permuted(const Dims& shape, const Permutation& permutation)
{
    REQUIRE(shape.size() == permutation.size());
    Dims result;
    for (const int32_t axis : permutation)
        result.push_back(shape[static_cast<size_t>(axis)]);
    return result;
}

bool MovesAxes(DataOrder original, DataOrder current)
{
    return original != current && original != DataOrder::Unspecified && current != DataOrder::Unspecified;
}

} // namespace

int PseudoOperand::permuteAxis(int axis) const
{
    // A negative axis counts from the end, so -1 in rank 4 is 3. For a tensor first in NHWC and
    // now in NCHW, 3 then becomes 1. Axis 0 has the same place in both orders.
    if (axis < 0)
        axis += static_cast<int>(m_Shape.size());
    if (!MovesAxes(m_OriginalOrder, m_CurrentOrder) || axis < 1 || axis > 3)
        return axis;
    // The way back to the original order lists, for each of its axes, where that axis is now.
    return PermutationTo(m_OriginalOrder, m_Shape.size())[static_cast<size_t>(axis)];
}

void PseudoOperand::SetDataOrder(DataOrder original, DataOrder current)
{
    // The shape must still be in the original order: a second call with the same two differing
    // orders would turn it again.
    if (MovesAxes(original, current))
        m_Shape = Permuted(m_Shape, PermutationTo(current, m_Shape.size()));
    m_OriginalOrder = original;
    m_CurrentOrder = current;
}

PseudoOperand& PseudoGraph::PermutedOperand(OperandId id, DataOrder order)
{
    PseudoOperand& source = Operand(id);
    const DataOrder target = order == DataOrder::Unspecified ? source.OriginalOrder() : order;
    // A tensor with no recorded order is in the host's default one.
    const bool nhwcByDefault = source.CurrentOrder() == DataOrder::Unspecified && target == DataOrder::Nhwc;
    if (source.CurrentOrder() == target || nhwcByDefault)
        return source;

    // The tensor and its copies share one group, so a later request through any of them finds the
    // existing operand instead of adding another transpose.
    std::shared_ptr<PermutationGroup>& group = m_PermutationGroups[id];
    if (!group)
        group = std::make_shared<PermutationGroup>(id, source.CurrentOrder());
    if (group->hasPermutation(target))
        return Operand(group->getPermutation(target));

    const Permutation permutation = PermutationTo(target, source.Shape().size());
    PseudoOperand& copy = AddOperand(Permuted(source.Shape(), permutation), source.Type(), false);
    // Set directly, because the shape is already permuted and SetDataOrder could turn it once
    // more.
    copy.m_OriginalOrder = source.OriginalOrder();
    copy.m_CurrentOrder = target;
    group->addPermutation(copy.Id(), target);
    m_PermutationGroups[copy.Id()] = group;

    PseudoOperand& axes = AddOperand({permutation.size()}, OperandType::TENSOR_INT32, true);
    axes.setData(permutation);
    AddOperation(PseudoOpType::Transpose, {id, axes.Id()}, {copy.Id()});
    return copy;
}

bool PseudoGraph::HasPermutedOperand(OperandId id, DataOrder order) const
{
    // A group comes from SetDataOrder or the first transpose, so an operand that had neither gives
    // false even for the order it is in.
    const auto group = m_PermutationGroups.find(id);
    return group != m_PermutationGroups.end() && group->second->hasPermutation(order);
}

void PseudoGraph::SetDataOrder(OperandId id, DataOrder original, DataOrder current)
{
    Operand(id).SetDataOrder(original, current);
    m_PermutationGroups[id] = std::make_shared<PermutationGroup>(id, current);
}

void PseudoOperation::requireInputOrder(int i, DataOrder order)
{
    setInputId(i, m_Graph.PermutedOperand(inputId(i), order).Id());
}

void PseudoOperation::requireNhwcOrder(int layoutIndex)
{
    const bool nchw = layoutIndex < inputCount() && getBoolParam(layoutIndex);
    // The order must be recorded before NHWC is requested: PermutedOperand takes an unrecorded
    // tensor for NHWC and would return it without a transpose. An input with a recorded order
    // keeps it, and if it is in NHWC already no transpose is added.
    if (inputOperand(0).OriginalOrder() == DataOrder::Unspecified) {
        const DataOrder order = nchw ? DataOrder::Nchw : DataOrder::Unspecified;
        m_Graph.SetDataOrder(inputId(0), order, order);
    }
    if (nchw) {
        requireInputOrder(0, DataOrder::Nhwc);
        replaceArg(layoutIndex, false);
    }
    // The output's shape is still in the order that the flag named, so {1, 8, 112, 112} under NCHW
    // becomes {1, 112, 112, 8} here.
    setOutputOrder(0, nchw ? DataOrder::Nchw : DataOrder::Nhwc, DataOrder::Nhwc);
}

void PseudoOperation::requireSameOrder(const std::vector<int>& inputs)
{
    std::set<DataOrder> orders;
    for (const int i : inputs)
        orders.insert(inputOperand(i).CurrentOrder());
    if (orders.size() <= 1)
        return;

    const auto transposesFor = [&](DataOrder order) {
        return std::count_if(inputs.begin(), inputs.end(),
                             [&](int i) { return !m_Graph.HasPermutedOperand(inputId(i), order); });
    };
    // One input without a recorded order sends all of them back to their original orders.
    // Otherwise the order that needs fewer new transposes wins, and NHWC wins a tie. With one
    // input in each, NCHW is chosen only if the NHWC input has an NCHW copy and the other has no
    // NHWC copy.
    DataOrder common = DataOrder::Unspecified;
    if (orders.count(DataOrder::Unspecified) == 0)
        common = transposesFor(DataOrder::Nchw) < transposesFor(DataOrder::Nhwc) ? DataOrder::Nchw : DataOrder::Nhwc;
    for (const int i : inputs)
        requireInputOrder(i, common);
}

void PseudoOperation::setOutputOrder(int i, DataOrder original, DataOrder current)
{
    m_Graph.SetDataOrder(outputId(i), original, current);
}

void PseudoOperation::propagateInputOrder(int i)
{
    setOutputOrder(i, inputOperand(i).OriginalOrder(), inputOperand(i).CurrentOrder());
}

// Input i is an optional axis, by default the last.
void PseudoOperation::permuteAxisParam(int i)
{
    if (!inputOperand(0).hasPermute())
        return;
    // A missing axis counts as -1, the last one of the original order. For a tensor first in NCHW
    // and now in NHWC that is 3, which becomes 2, where the width now lies.
    replaceArg(i, inputOperand(0).permuteAxis(getIntParam(i, -1)));
    propagateInputOrder(0);
}

void PseudoOperation::AxesToMoraOrder()
{
    if (m_Kind == PseudoOpType::Output)
        requireOriginalInputOrder(0);
    if (m_Kind != PseudoOpType::Operation)
        return;

    // Explicit padding takes three inputs more than a padding scheme, and moves the layout flag by as many.
    const auto requireNhwc = [&](int implicitLayoutIndex, bool explicitPadding) {
        requireNhwcOrder(implicitLayoutIndex + (explicitPadding ? 3 : 0));
    };
    using Op = OperationType;
    // clang-format off
    switch (m_Code) {
    case Op::ADD: case Op::MUL: case Op::DIV: case Op::MEAN: case Op::SUB: case Op::MAXIMUM: case Op::MINIMUM:
    case Op::POW:
        // The orders must agree before the output takes over that of input 0.
        requireSameOrder({0, 1});
        return propagateInputOrder(0);

    case Op::FLOOR: case Op::LOGISTIC: case Op::RELU: case Op::RELU1: case Op::RELU6: case Op::TANH: case Op::ABS:
    case Op::CAST: case Op::EXP: case Op::LOG: case Op::NEG: case Op::PRELU: case Op::RSQRT: case Op::SIN:
    case Op::SQRT: case Op::TILE:
        return propagateInputOrder(0);

    case Op::RESHAPE: case Op::PAD: case Op::SQUEEZE: case Op::STRIDED_SLICE: case Op::TRANSPOSE: case Op::ARGMAX:
    case Op::ARGMIN: case Op::CHANNEL_SHUFFLE: case Op::EXPAND_DIMS: case Op::GATHER: case Op::REDUCE_MAX:
    case Op::REDUCE_MIN: case Op::REDUCE_PROD: case Op::REDUCE_SUM: case Op::SLICE: case Op::SPLIT: case Op::TOPK_V2:
        return requireOriginalInputOrder(0);

    case Op::CONCATENATION:
        // The last input is the axis, not a tensor to join.
        for (int i = 0; i + 1 < inputCount(); ++i)
            requireOriginalInputOrder(i);
        return;

    case Op::FULLY_CONNECTED:
        if (inputShape(0).size() == 4)
            requireInputOrder(0, DataOrder::Nhwc);
        return;

    case Op::AVERAGE_POOL_2D: case Op::L2_POOL_2D: case Op::MAX_POOL_2D: return requireNhwc(7, inputCount() > 8);
    // Ten inputs can mean either form, so the type of input 7 decides: BOOL is the layout flag
    // after a padding scheme, and any other type belongs to explicit padding, whose flag is at 7 +
    // 3 = 10.
    case Op::CONV_2D: return requireNhwc(7, inputCount() >= 10 && inputType(7) != OperandType::BOOL);
    case Op::DEPTHWISE_CONV_2D: return requireNhwc(8, inputCount() >= 11 && inputType(8) != OperandType::BOOL);
    case Op::GROUPED_CONV_2D: return requireNhwc(8, inputCount() > 9);
    // The flag moves by only two here, so the shared step of three does not apply.
    case Op::TRANSPOSE_CONV_2D: return requireNhwcOrder(inputCount() > 9 ? 10 : 8);
    case Op::RESIZE_BILINEAR: return requireNhwcOrder(3);
    case Op::HEATMAP_MAX_KEYPOINT: return requireNhwcOrder(2);

    case Op::L2_NORMALIZATION: return permuteAxisParam(1);
    case Op::SOFTMAX: return permuteAxisParam(2);
    case Op::LOCAL_RESPONSE_NORMALIZATION: return permuteAxisParam(5);
    default: return;
    }
    // clang-format on
}

} // namespace mvx::velto::gpu
