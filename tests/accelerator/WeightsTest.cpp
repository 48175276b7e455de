/*
 * Checks how constant operands become the weights of a layer, and that asking for support leaves
 * their data untouched. Small graphs go either through PseudoGraph, which gives access to single
 * operands, or through a whole GraphTranslation, whose last layer or printed records are examined.
 * Spans are mostly compared as text from Describe, so shape, element type and values count
 * together. The values count upwards, which lets a misplaced element show where it came from.
 */
#include "accelerator/Operations.h"
#include "accelerator/PseudoGraph.h"
#include "core/network/Layers.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

namespace test {
namespace {

using namespace mvx::velto::gpu;
namespace Layers = DlSystem::LayerDescriptor;

TEST(WeightsTest, AFilterIsRearrangedElementForElement)
{
    // More filters than one tile of the transpose holds, and no multiple of it.
    constexpr uint32_t kFilters = 37;
    // The largest value is 37 * 30 = 1110. Halves hold whole numbers exactly up to 2048, so the
    // kHalf round loses nothing.
    constexpr uint32_t kCells = 2 * 3 * 5;
    for (const OperandType type : {kFloat, kHalf}) {
        Values hwio;
        // W numbers the filter-first layout as 1 + filter * 30 + cell. Here the filter runs
        // fastest, so filter 2 of cell 3 keeps its value 64 but moves from index 63 to 3 * 37 + 2
        // = 113.
        for (uint32_t cell = 0; cell < kCells; ++cell)
            for (uint32_t filter = 0; filter < kFilters; ++filter)
                hwio.push_back(1 + filter * kCells + cell);
        const Arg expected(Arg::Constant, type, {2, 3, 5, kFilters}, hwio);
        // The expected layout travels as the second operand, so both sides are read by the same
        // method and differ in the permutation alone.
        Graph graph = OperationSpec{Op::CONV_2D, {W({kFilters, 2, 3, 5}, type), expected}, {}}.ToGraph();
        PseudoGraph pseudoGraph(graph);
        const PseudoOperation& op = pseudoGraph.Operation(0);
        EXPECT_EQ(Describe(op.getTensorParam(0, false, Permute::OhwiToHwio)),
                  Describe(op.getTensorParam(1, false, Permute::None)));
        EXPECT_EQ(op.getTensorParam(0, true, Permute::OhwiToHwio)->extent(), (Dims{2, 3, 5, kFilters}));
    }
}

TEST(WeightsTest, LstmGatesAreJoinedAsInputForgetOutputCell)
{
    for (const OperandType type : {kFloat, kHalf}) {
        Graph graph = Lstm(true, {}, type).ToGraph();
        NetworkDescriptor net;
        std::vector<GraphTranslation::Output> outputs;
        ASSERT_TRUE(GraphTranslation().translate(graph, net, outputs));
        const auto& lstm = dynamic_cast<Layers::LSTM&>(*net.GetLayers().back());

        const std::string prefix = type == kHalf ? "half " : "";
        // Each 2x3 gate matrix is transposed and the four are set side by side. Operands 1 to 4
        // start at 10, 20, 30 and 40, and the last two change places: the first row is 10,13 then
        // 20,23 then 40,43 then 30,33.
        EXPECT_EQ(Describe(lstm.x_gates_weights),
                  prefix + "3x8:10,13,20,23,40,43,30,33,11,14,21,24,41,44,31,34,12,15,22,25,42,45,32,35");
        EXPECT_EQ(Describe(lstm.h_gates_weights),
                  prefix + "3x8:50,53,60,63,80,83,70,73,51,54,61,64,81,84,71,74,52,55,62,65,82,85,72,75");
        EXPECT_EQ(Describe(lstm.x_gates_bias), prefix + "8:120,121,130,131,150,151,140,141");
        // The 3x2 operand 160 to 165 is transposed as well, so its first column 160,162,164
        // becomes the first row.
        EXPECT_EQ(Describe(lstm.projection_weights), prefix + "2x3:160,162,164,161,163,165");
        EXPECT_EQ(Describe(lstm.projection_bias), prefix + "3:170,171,172");
        // The names count graph inputs, not operands: the states are operands 18 and 19 but the
        // second and third inputs after "input0".
        EXPECT_EQ(std::tie(lstm.cell_clip, lstm.projection_clip, lstm.c0_input_name, lstm.h0_input_name),
                  std::make_tuple(0.5F, 0.25F, "input2", "input1"));
        // The layer puts the scratch shape last and gives it one more dimension, while `outputs`
        // keeps the operand order.
        EXPECT_EQ(lstm.GetOutputDims(), (std::vector<Dims>{{1, 3}, {1, 2}, {1, 3}, {1, 1, 8}}));
        EXPECT_EQ(
            outputs,
            (std::vector<GraphTranslation::Output>{
                {"LSTM0.scratch", 23}, {"LSTM0.output_state", 24}, {"LSTM0.cell_state", 25}, {"LSTM0.output", 26}}));
    }
}

TEST(WeightsTest, DequantizedConstantsServeAsWeights)
{
    // The real value is (level - zero point) * 0.5: level 255 gives (255 - 128) * 0.5 = 63.5, and
    // level -1 with zero point 0 gives -0.5. The space at the end of the expected text rules out
    // further values.
    const std::tuple<OperandType, Values, int, OperandType, const char*> cases[] = {
        {kQuant, {0, 128, 255}, 128, kFloat, " 1x3:-64,0,63.5 "},
        {OperandType::TENSOR_QUANT8_SYMM, {-1, -128, 127}, 0, kHalf, " half 1x3:-0.5,-64,63.5 "},
    };
    for (const auto& [quantizedType, levels, zeroPoint, type, expected] : cases) {
        Graph graph;
        const auto quantized = graph.Constant({1, 3}, levels, quantizedType);
        graph.At(quantized).SetQuantization(0.5F, zeroPoint);
        // A plain tensor without values of its own; the fully connected layer gets its weights
        // from the constant behind DEQUANTIZE.
        const auto weights = graph.Tensor({1, 3}, type);
        graph.Add(Op::DEQUANTIZE, {quantized}, {weights});
        graph.Add(Op::FULLY_CONNECTED,
                  {graph.Input({1, 3}, {}, type), weights, graph.Constant({1}, {0}, type), graph.Int(0)},
                  {graph.Output({1, 1}, type)});
        EXPECT_EQ(SupportLevels(graph), std::vector(2, OSL::SUPPORTED));
        EXPECT_NE(Translated(graph).find(expected), std::string::npos) << Translated(graph);
    }
}

TEST(WeightsTest, OperandsAreConcatenatedByAnIndexMap)
{
    Graph graph = OperationSpec{Op::ADD, {W({2}), W({2}, kFloat, 7), Ints({1})}, {}}.ToGraph();
    PseudoGraph pseudoGraph(graph);
    // Element e of operand o lands at 3 * e + o. The values 7 and 8 go to slots 1 and 4, and slots
    // 2 and 5, which no operand fills, read 0.
    const auto interleave = [](size_t operand, size_t element) { return 3 * element + operand; };
    EXPECT_EQ(Describe(concatenate_operands({2, 3}, {&pseudoGraph.Operand(0), &pseudoGraph.Operand(1)}, interleave)),
              "2x3:1,7,0,2,8,0");
    // An integer operand cannot be joined and yields null.
    EXPECT_EQ(concatenate_operands({1}, {&pseudoGraph.Operand(2)}, interleave), nullptr);
}

TEST(WeightsDeathTest, TheSupportCheckReadsNoWeights)
{
    // Runs in the child of the death test: a read of a protected page kills it by a signal, so it
    // cannot exit with code 0.
    const auto checkWithUnreadableWeights = [] {
        constexpr uint32_t kSize = 512;
        Graph graph;
        const auto page = static_cast<uintptr_t>(getpagesize());
        const Shape square = {kSize, kSize};
        const auto unreadable = [&](OperandType type, Shape shape) {
            const auto id = graph.Tensor(std::move(shape), type);
            const auto data = reinterpret_cast<uintptr_t>(graph.At(id).AllocateData());
            // mprotect needs an aligned address, so the first page boundary after the start of the
            // data is taken. At offset 16 in a 4096-byte page that is data + 4080. The smallest
            // buffer has 512 * 512 bytes, enough to contain the whole page, and memory before the
            // data stays accessible.
            if (mprotect(reinterpret_cast<void*>(data + page - data % page), page, PROT_NONE) != 0)
                std::abort();
            return id;
        };
        const auto row = [&] { return graph.Constant({kSize}, Values(kSize)); };
        const auto x = graph.Input({1, kSize});
        const auto matrix = unreadable(kFloat, square);
        const auto none = graph.Tensor({0});
        graph.Add(Op::DEQUANTIZE, {unreadable(kQuant, square)}, {graph.Output({kSize, kSize})});
        graph.Add(Op::FULLY_CONNECTED, {x, matrix, row(), graph.Int(0)}, {graph.Output({1, kSize})});
        // Entry 0 becomes x and entries 1 to 8 stay weights; the 14 operands appended next bring
        // the total to the 23 that Lstm() also builds.
        VeltoHost::OperandIds inputs(9, matrix);
        inputs[0] = x;
        inputs.insert(inputs.end(), {none, none, none, row(), row(), row(), row(), matrix, none, x, x, graph.Int(4),
                                     graph.Float(0), graph.Float(0)});
        graph.Add(Op::LSTM, inputs,
                  {graph.Tensor({0}), graph.Output({1, kSize}), graph.Output({1, kSize}), graph.Output({1, kSize})});
        const Shape pixel = {1, 1, 1, kSize};
        graph.Add(Op::CONV_2D,
                  {graph.Input(pixel), unreadable(kFloat, {kSize, 1, 1, kSize}), row(), graph.Int(2), graph.Int(1),
                   graph.Int(1), graph.Int(0)},
                  {graph.Output(pixel)});
        graph.Add(Op::PRELU, {x, unreadable(kFloat, square)}, {graph.Output(square)});
        // A constant that is also a graph output must not be read either.
        graph.MarkOutput(matrix);
        // Leaves at once, without destructors that could touch the protected pages. The five
        // levels belong to the five operations added above.
        _exit(SupportLevels(graph) == std::vector(5, OSL::SUPPORTED) ? 0 : 1);
    };
    EXPECT_EXIT(checkWithUnreadableWeights(), testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace test
