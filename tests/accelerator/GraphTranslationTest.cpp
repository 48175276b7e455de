/*
 * Checks which operations of a graph are accepted, which records and buffers they turn into, and
 * how the cost of the check grows. Ask sends a graph through the accelerator's support query and
 * gets one level per operation, in the order in which they were added. Translated and
 * GraphTranslation::translate show the records instead, and they refuse a graph as a whole where
 * Ask can still accept some of its operations.
 */
#include "accelerator/Operations.h"
#include "accelerator/TavrinAccelerator.h"
#include "host/Run.h"

#include <gmock/gmock.h>

#include <chrono>
#include <cmath>

namespace test {
namespace {

using mvx::velto::gpu::TavrinAccelerator;
using testing::HasSubstr;
using VeltoHost::OperandId;

constexpr OSL kYes = OSL::SUPPORTED;
constexpr OSL kNo = OSL::UNSUPPORTED;

// The accelerator is made anew for every question, so no answer can depend on an earlier graph.
VeltoHost::Support Ask(Graph& graph)
{
    VeltoHost::AcceleratorContext context;
    TavrinAccelerator accelerator(&context);
    return VeltoHost::QuerySupport(accelerator, graph);
}

TEST(GraphTranslationTest, RecordsFollowTheDependenciesBreadthFirst)
{
    Graph graph;
    const OperandId x = graph.Input({4}, {}, kHalf);
    const OperandId a = graph.Tensor({4}, kHalf);
    const OperandId sum = graph.Output({4}, kHalf);
    const OperandId b = graph.Output({4}, kHalf);
    const OperandId constant = graph.Constant({1}, {7});
    graph.MarkOutput(constant);
    graph.Add(Op::RELU, {x}, {a});
    // The ADD is added before the second RELU but needs the result of the first, so its record
    // comes after relu1. Its activation argument of 1 becomes a record of its own,
    // broadcast_add0.act.
    graph.Add(Op::ADD, {a, a, graph.Int(1)}, {sum});
    graph.Add(Op::RELU, {x}, {b});

    DlSystem::NetworkDescriptor net;
    std::vector<GraphTranslation::Output> outputs;
    ASSERT_TRUE(GraphTranslation().translate(graph, net, outputs));
    std::vector<std::string> names;
    for (const auto* layer : net.GetLayers()) {
        // A layer's id is its position in the network.
        EXPECT_EQ(static_cast<size_t>(layer->GetId()), names.size());
        names.push_back(layer->GetName());
    }
    EXPECT_THAT(names,
                testing::ElementsAre("input0", "const0", "relu0", "relu1", "broadcast_add0", "broadcast_add0.act"));
    // The outputs come in the order of their records, not in the order sum, b, constant in which
    // they were marked. The sum is bound to the .act buffer, because the value before the
    // activation is not the operation's result.
    EXPECT_EQ(outputs,
              (std::vector<GraphTranslation::Output>{{"const0", constant}, {"relu1", b}, {"broadcast_add0.act", sum}}));
    EXPECT_EQ(net.GetBufferInfo("broadcast_add0.act")->precision, DlSystem::Precision::Float16);
}

TEST(GraphTranslationTest, TwoTopkLayersHaveBuffersOfTheirOwn)
{
    Graph graph;
    const OperandId x = graph.Input({1, 4});
    for (int i = 0; i < 2; ++i)
        graph.Add(Op::TOPK_V2, {x, graph.Int(1)}, {graph.Output({1, 1}), graph.Output({1, 1}, kInt)});
    // The second layer's buffers need the suffix 1, or both layers would write to the same two
    // names.
    EXPECT_THAT(Translated(graph), testing::ContainsRegex("topk_value,topk_index;.*topk_value1,topk_index1"));
}

TEST(GraphTranslationTest, EveryOperationGetsALevelAndAPerformanceValue)
{
    Graph graph;
    const OperandId x = graph.Input({2});
    graph.Add(Op::RELU, {x}, {graph.Output({2})});
    graph.Add(Op::POW, {x, x}, {graph.Output({2})});
    // A quantized constant is accepted here, unlike the quantized graph input that ARGMAX reads in
    // a later test.
    graph.Add(Op::DEQUANTIZE, {graph.Constant({2}, {1, 2}, kQuant)}, {graph.Output({2})});
    const VeltoHost::Support support = Ask(graph);
    EXPECT_EQ(support.levels, (std::vector{kYes, kNo, kYes}));
    // The refused POW still gets a value, so the list stays in step with the operations.
    EXPECT_EQ(support.performance, (std::vector{0.5F, 0.5F, 0.75F}));
}

TEST(GraphTranslationTest, TheValidatorHasTheLastWord)
{
    // The last two rows enclose the size limit: 16384 is still accepted, 16385 is not.
    const std::pair<OperationSpec, OSL> cases[] = {
        {{Op::MINIMUM, {T({2}), T({2})}, {T({2})}}, kNo},
        {{Op::CAST, {T({2})}, {T({2}, kHalf)}}, kNo},
        {{Op::RELU, {W({2})}, {T({2})}}, kNo}, // no buffer carries a constant
        {{Op::RELU, {T({1, 16384, 1, 1})}, {T({1, 16384, 1, 1})}}, kYes},
        {{Op::RELU, {T({1, 16385, 1, 1})}, {T({1, 16385, 1, 1})}}, kNo},
    };
    for (const auto& [operation, level] : cases) {
        Graph graph = operation.ToGraph();
        EXPECT_EQ(Ask(graph).levels, std::vector{level}) << Translated(graph);
    }
}

TEST(GraphTranslationTest, EveryReaderOfAQuantizedTensorIsRefused)
{
    Graph graph;
    const OperandId x = graph.Input({2, 2}, {}, kQuant);
    for (int i = 0; i < 2; ++i)
        graph.Add(Op::ARGMAX, {x, graph.Int(1)}, {graph.Output({2}, kInt)});
    // The second reader must be refused like the first, even though the tensor has already been
    // met by then.
    EXPECT_EQ(Ask(graph).levels, std::vector(2, OSL::UNSUPPORTED_OPERAND));
}

TEST(GraphTranslationTest, AShapelessTensorLeavesOtherOperationsSupported)
{
    // The rows are an unknown input, an unknown output behind a known input, and a shape of 2^32
    // elements, a count that wraps to 0 in 32 bits.
    const std::pair<Shape, Shape> inputAndOutput[] = {{{}, {}}, {{2}, {}}, {{65536, 65536}, {65536, 65536}}};
    for (const auto& [input, output] : inputAndOutput) {
        Graph graph;
        graph.Add(Op::RELU, {graph.Input(input)}, {graph.Output(output)});
        graph.Add(Op::RELU, {graph.Input({2})}, {graph.Output({2})});
        EXPECT_EQ(Ask(graph).levels, (std::vector{OSL::UNSUPPORTED_OPERAND, kYes}));
    }
}

TEST(GraphTranslationTest, BrokenGraphsAreRefusedWhereTheyAreBroken)
{
    // RELUs among operands 0 (the input) to 3; operand 4 is an integer constant.
    struct Case {
        const char* what;
        // Input and output id of each RELU, in the order of adding.
        std::vector<std::pair<OperandId, OperandId>> relus;
        std::vector<OperandId> outputs;
        // One level for each entry of relus.
        std::vector<OSL> levels;
    };
    // A fault costs only the operations it touches where it can be pinned down. In the late read,
    // the first RELU needs operand 1 before it is written and is refused, and the third falls with
    // it because operand 2 is never made; the second reads the input and stays supported. An
    // output that does not exist belongs to no operation, so there all are refused.
    const Case cases[] = {
        {"reads itself", {{0, 1}, {2, 2}}, {1}, {kYes, kNo}},
        {"a cycle", {{2, 1}, {1, 2}, {0, 3}}, {2, 3}, {kNo, kNo, kYes}},
        {"reads a later result", {{1, 2}, {0, 1}, {2, 3}}, {3}, {kNo, kYes, kNo}},
        {"written twice", {{0, 1}, {0, 1}}, {1}, {kYes, kNo}},
        {"overwrites the input", {{0, 1}, {1, 0}}, {1}, {kYes, kNo}},
        {"reads the id after the last", {{0, 1}, {5, 2}}, {1}, {kYes, kNo}},
        {"writes an id that wraps to a real one", {{0, 1}, {0, (1ULL << 32) + 2}}, {1}, {kYes, kNo}},
        {"a graph output that does not exist", {{0, 1}, {1, 2}}, {9}, {kNo, kNo}},
        {"a graph output listed twice", {{0, 1}, {1, 2}}, {2, 2}, {kYes, kNo}},
        {"a graph output that nothing writes", {{0, 1}}, {2}, {kNo}},
        {"an integer constant as a graph output", {{0, 1}}, {4}, {kNo}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Graph graph;
        // Ids follow the order of creation: the tensors get 0 to 3 and the constant 4. Thus 5 is
        // the first id out of range, and (1ULL << 32) + 2 would pass for 2 if it were cut to 32
        // bits.
        for (int i = 0; i < 4; ++i)
            graph.Tensor({4});
        graph.Ints({1});
        graph.MarkInput(0);
        for (const auto& [input, output] : c.relus)
            graph.Add(Op::RELU, {input}, {output});
        for (const OperandId output : c.outputs)
            graph.MarkOutput(output);
        EXPECT_EQ(Ask(graph).levels, c.levels);
        // The row with output 9 is checked for its levels only.
        if (c.outputs.front() < graph.getOperandCount()) {
            EXPECT_EQ(Translated(graph), "refused");
        }
    }
}

TEST(GraphTranslationTest, HostOperandsInTheRuntimesTerms)
{
    using namespace mvx::velto::gpu;
    VeltoHost::Operand halves(kHalf, {2, 3, 5});
    VeltoHost::Operand bytes(kQuant, {7});
    const vtu::DlSystem::TensorShape strides = operand_strides(&halves);
    // Strides are in bytes, from the 2 bytes of a half upwards: 2, then 5 * 2 = 10, then 3 * 10 =
    // 30. The whole tensor takes 2 * 30 = 60.
    EXPECT_EQ(Dims(strides.getDimensions(), strides.getDimensions() + strides.rank()), (Dims{30, 10, 2}));
    EXPECT_EQ(operand_size_bytes(&halves), 60U);
    EXPECT_EQ(operand_size_bytes(&bytes), 7U);
}

// Convolutions, each followed by an addition of the graph input, which every second operation thus reads.
Graph Chain(size_t operations)
{
    const Shape image = {1, 8, 8, 4};
    Graph graph;
    const OperandId x = graph.Input(image);
    // The filter holds 4 * 3 * 3 * 4 = 144 values. Its 4 output channels, with same padding and
    // stride 1, keep the image shape, so each result can feed the next pair.
    const OperandId filter = graph.Constant({4, 3, 3, 4}, Values(144, 0.5));
    const OperandId bias = graph.Constant({4}, Values(4));
    OperandId last = x;
    for (size_t i = 0; i < operations / 2; ++i) {
        const OperandId convolved = graph.Tensor(image);
        graph.Add(Op::CONV_2D, {last, filter, bias, graph.Int(1), graph.Int(1), graph.Int(1), graph.Int(1)},
                  {convolved});
        // Only the last addition writes a graph output. An odd count is rounded down to whole
        // pairs.
        last = i + 1 < operations / 2 ? graph.Tensor(image) : graph.Output(image);
        // The readers of x grow in number with the graph, so a search through all of them for
        // every operation would show as quadratic time.
        graph.Add(Op::ADD, {convolved, x, graph.Int(0)}, {last});
    }
    return graph;
}

// Creation once grew quadratic with the graph; the support check must not.
TEST(GraphTranslationTest, TheSupportCheckTakesTimeInProportionToTheGraph)
{
    const auto microsecondsPerOperation = [](size_t operations) {
        Graph graph = Chain(operations);
        double fastest = INFINITY;
        // The fastest of three runs is least disturbed by other load on the machine. The graph is
        // built before the clock starts.
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            EXPECT_TRUE(Ask(graph).All());
            const std::chrono::duration<double, std::micro> time = std::chrono::steady_clock::now() - start;
            fastest = std::min(fastest, time.count() / static_cast<double>(operations));
        }
        return fastest;
    };
    const double small = microsecondsPerOperation(1000);
    const double large = microsecondsPerOperation(10000);
    // Linear cost gives a ratio near 1 and quadratic cost one near 10, so a limit of 3 leaves room
    // for noise and still tells them apart.
    EXPECT_LT(large, 3 * small) << small << " us per operation of 1000, " << large << " of 10000";
}

} // namespace
} // namespace test
