/*
 * Brings the operations of small graphs to one data order and checks the shapes, axes, flags and
 * transposes that result. PseudoGraph wraps a graph and hands out its operations, which
 * AxesToMoraOrder or requireSameOrder then changes in place. Graph inputs take the first operation
 * indices, so the operation under test is at 1 after one input and at 2 after two.
 */
#include "accelerator/Operations.h"
#include "accelerator/PseudoGraph.h"

#include <gtest/gtest.h>

namespace test {
namespace {

using namespace mvx::velto::gpu;

// The records of a graph after the data-order pass.
std::string Reordered(Graph& graph)
{
    // This walk has to end before the translating walk starts, so that the records are made from
    // the reordered operations.
    PseudoGraph pseudoGraph(graph);
    auto pass = pseudoGraph.Traversal();
    while (PseudoOperation* op = pass.next())
        op->AxesToMoraOrder();

    GraphTranslation translation;
    NetworkDescriptor net;
    auto walk = pseudoGraph.Traversal();
    while (PseudoOperation* op = walk.next())
        EXPECT_EQ(translation.translateOp(*op, net).level, OSL::SUPPORTED);
    return Describe(net);
}

TEST(DataOrdersTest, AnNchwChainIsTransposedOnceAtEachEnd)
{
    Graph graph;
    const Shape large = {1, 3, 8, 10};
    const auto x = graph.Input({1, 3, 4, 5});
    const auto a = graph.Tensor(large);
    const auto b = graph.Tensor(large);
    const auto sum = graph.Tensor(large);
    // Both resizes read x, yet they share one transpose0. The size is given as width 10, then
    // height 8, so 4x5 grows to 8x10, the 2x2 of the records.
    for (const auto resized : {a, b})
        graph.Add(Op::RESIZE_BILINEAR, {x, graph.Int(10), graph.Int(8), graph.Bool(true)}, {resized});
    graph.Add(Op::ADD, {a, b}, {sum});
    // Axis -3 of four is axis 1, the 3 channels of {1,3,8,10}; in {1,8,10,3} it has to become 3.
    graph.Add(Op::SOFTMAX, {sum, graph.Float(1), graph.Int(-3)}, {graph.Output(large)});

    EXPECT_EQ(Reordered(graph), "Permute transpose0(input0) {1,4,5,3} 0,2,3,1; "
                                "Scaling resise_bilinear0(transpose0) {1,8,10,3} 2x2; "
                                "Scaling resise_bilinear1(transpose0) {1,8,10,3} 2x2; "
                                "ElementwiseBinaryOp broadcast_add0(resise_bilinear0,resise_bilinear1) {1,8,10,3} op0; "
                                "SoftMax softmax0(broadcast_add0) {1,8,10,3} axis 3; "
                                "Permute transpose1(softmax0) {1,3,8,10} 0,3,1,2");
}

TEST(DataOrdersTest, EachFormHasItsLayoutFlagFound)
{
    // Operations listed twice have one form with implicit and one with explicit padding, which
    // moves the flag.
    const std::pair<Op, int> forms[] = {
        {Op::MAX_POOL_2D, 7},        {Op::L2_POOL_2D, 10},          {Op::CONV_2D, 7},
        {Op::CONV_2D, 10},           {Op::DEPTHWISE_CONV_2D, 8},    {Op::DEPTHWISE_CONV_2D, 11},
        {Op::GROUPED_CONV_2D, 8},    {Op::GROUPED_CONV_2D, 11},     {Op::TRANSPOSE_CONV_2D, 8},
        {Op::TRANSPOSE_CONV_2D, 10}, {Op::HEATMAP_MAX_KEYPOINT, 2},
    };
    for (const auto& [code, flag] : forms) {
        OperationSpec operation = {code, std::vector<Arg>(flag + 1, 1), {T({1, 2, 3, 4})}};
        Graph graph = operation.With(0, T({1, 2, 3, 4})).With(flag, true).ToGraph();
        PseudoGraph pseudoGraph(graph);
        PseudoOperation& op = pseudoGraph.Operation(1);
        op.AxesToMoraOrder();
        // The flag is cleared together with the move to NHWC, where {1,2,3,4} with its 2 channels
        // reads {1,3,4,2}.
        EXPECT_FALSE(op.getBoolParam(flag)) << DlSystem::ToCode(code) << " with the flag at " << flag;
        EXPECT_EQ(op.inputShape(0), (Dims{1, 3, 4, 2}));
        EXPECT_EQ(op.outputShape(0), (Dims{1, 3, 4, 2}));
    }
}

TEST(DataOrdersTest, ACommonOrderReusesExistingCopies)
{
    for (const bool haveNchwCopy : {false, true}) {
        Graph graph = OperationSpec{Op::ADD, {T({1, 4, 5, 3}), T({1, 3, 4, 5})}, {}}.ToGraph();
        PseudoGraph pseudoGraph(graph);
        PseudoOperation& op = pseudoGraph.Operation(2);
        pseudoGraph.SetDataOrder(op.inputId(0), DataOrder::Nhwc, DataOrder::Nhwc);
        pseudoGraph.SetDataOrder(op.inputId(1), DataOrder::Nchw, DataOrder::Nchw);
        if (haveNchwCopy) {
            const PseudoOperand& copy = pseudoGraph.PermutedOperand(op.inputId(0), DataOrder::Nchw);
            EXPECT_EQ(copy.permuteAxis(-1), 1);
            EXPECT_EQ(pseudoGraph.PermutedOperand(copy.Id(), DataOrder::Unspecified).Id(), op.inputId(0));
        }
        // An NCHW copy of input 0 makes NCHW the cheaper common order; without one, input 1 is
        // transposed to NHWC.
        op.requireSameOrder({0, 1});
        EXPECT_EQ(op.inputShape(0), haveNchwCopy ? (Dims{1, 3, 4, 5}) : (Dims{1, 4, 5, 3}));
        EXPECT_EQ(op.inputShape(1), op.inputShape(0));
        // Two inputs, the ADD and a single transpose, in both cases.
        EXPECT_EQ(pseudoGraph.OperationCount(), 4U);
    }
}

TEST(DataOrdersTest, ADefaultAxisIsMappedAndWrittenOut)
{
    Graph graph = OperationSpec{Op::SOFTMAX, {T({1, 2, 3, 4}), 1.0F}, {T({1, 2, 3, 4})}}.ToGraph();
    PseudoGraph pseudoGraph(graph);
    PseudoOperation& op = pseudoGraph.Operation(1);
    pseudoGraph.SetDataOrder(op.inputId(0), DataOrder::Nchw, DataOrder::Nhwc);
    op.AxesToMoraOrder();
    // The missing axis means the last one, the width at 3 in NCHW, which NHWC keeps at 2. It must
    // be written out, because the default would now select the channels.
    EXPECT_EQ(op.getIntParam(2), 2);
}

} // namespace
} // namespace test
