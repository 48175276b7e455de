/*
 * Writes JSON text to a real file, reads it back with ReadGraphFile and checks either the Graph or
 * the message of the HostError. The fixture owns a temporary folder with a small weights file,
 * which operands can name as the source of their data, and the graph text is written next to it.
 * Operand contents are compared as raw memory, which a graph input has after BeginExecution.
 */
#include "host/GraphFile.h"

#include "host/HostError.h"

#include <gmock/gmock.h>
#include <unistd.h>

#include <cstring>
#include <fstream>

namespace VeltoHost {
namespace {

namespace fs = std::filesystem;
using testing::AllOf;
using testing::HasSubstr;
using testing::ThrowsMessage;

// The other lists are present but empty, so that a fault can come from the operand alone.
std::string WithOperands(const std::string& operands)
{
    return R"({"operations": [], "inputs": [], "outputs": [], "operands": [)" + operands + "]}";
}

template <typename T>
std::vector<T> DataOf(Operand& operand)
{
    // The byte size becomes a count: 8 bytes read as float give 2 values. The operand must have
    // memory by now, as the copy reads from its address.
    std::vector<T> data(operand.ByteSize() / sizeof(T));
    std::memcpy(data.data(), operand.getMemory().address, operand.ByteSize());
    return data;
}

class GraphFileTest : public testing::Test {
protected:
    GraphFileTest()
    {
        fs::create_directories(m_Folder);
        const float weights[] = {1, 2, 3, 4};
        std::ofstream(m_Folder / "weights.bin").write(reinterpret_cast<const char*>(weights), sizeof weights);
    }
    ~GraphFileTest() override { fs::remove_all(m_Folder); }

    Graph Read(const std::string& text)
    {
        // The temporary stream closes at the semicolon, so the whole text is written out before it
        // is read. A later call replaces the file.
        std::ofstream(m_Folder / "graph.json") << text;
        return ReadGraphFile(m_Folder / "graph.json");
    }

    // The process id keeps test processes that run side by side from deleting one another's
    // folder.
    const fs::path m_Folder = fs::path(testing::TempDir()) / ("graph-file-" + std::to_string(getpid()));
};

TEST_F(GraphFileTest, ReadsEveryPartOfAGraph)
{
    Graph graph = Read(R"({"relaxed": true, "preference": 2, "name": "ignored",
        "operands": [{"type": 3, "dims": [1, 2], "data": [1.5, -2]},
                     {"type": 3, "dims": [2], "file": "weights.bin", "offset": 8},
                     {"type": 13, "dims": [2], "data": [-128, 127], "scale": 0.5, "zero_point": -3},
                     {"type": 3, "dims": [1, 2]}],
        "operations": [{"type": 18, "inputs": [0, 1, 2], "outputs": [3]}], "inputs": [0], "outputs": [3]})");

    EXPECT_TRUE(graph.isRelaxedFloat32toFloat16(0));
    EXPECT_EQ(graph.getPreference(0), 2);
    EXPECT_EQ(graph.getOperation(0)->getType(), OperationType::MUL);
    EXPECT_EQ(graph.getOperation(0)->getInput(2), 2u);
    EXPECT_EQ(graph.getOperation(0)->getOutput(0), graph.getOutput(0));
    // The offset counts bytes, so 8 skips the floats 1 and 2.
    EXPECT_EQ(DataOf<float>(graph.At(1)), (std::vector<float>{3, 4}));
    EXPECT_EQ(DataOf<int8_t>(graph.At(2)), (std::vector<int8_t>{-128, 127}));
    EXPECT_EQ(graph.At(2).getQuantizedOperand().value->getScale(), 0.5f);
    EXPECT_EQ(graph.At(2).getQuantizedOperand().value->getZeroPoint(), -3);
    EXPECT_NE(graph.At(1).getQuantizedOperand().status, 0u);

    // Operand 0 came with data, yet as a graph input it has no memory until BeginExecution.
    EXPECT_EQ(graph.At(0).getMemory().address, nullptr);
    EXPECT_EQ(graph.At(3).getMemory().address, nullptr);
    graph.BeginExecution();
    EXPECT_EQ(DataOf<float>(graph.At(0)), (std::vector<float>{1.5, -2}));
}

TEST_F(GraphFileTest, RoundsHalvesOnceToNearestEven)
{
    // Two ties, then a value that only a detour through float would take for a tie.
    Graph graph =
        Read(WithOperands(R"({"type": 8, "dims": [6], "data": [2049, 2051, 2049.00001, 1e6, "-inf", "nan"]})"));
    // Halves are 2 apart from 2048 to 4096, so 2049 ties between 0x6800 and 0x6801 and takes the
    // even one, and 2051 likewise takes 0x6802. 2049.00001 is past the tie, but as a float it
    // would become 2049 and end at 0x6800. 1e6 exceeds the largest half, 65504, and becomes
    // infinity.
    EXPECT_EQ(DataOf<uint16_t>(graph.At(0)), (std::vector<uint16_t>{0x6800, 0x6802, 0x6801, 0x7C00, 0xFC00, 0x7E00}));
}

TEST_F(GraphFileTest, NamesTheFileAndThePlaceOfAFault)
{
    // Some numbers sit where arithmetic would wrap. Two dims of 2147483648 make 2^62 floats, whose
    // 2^64 bytes wrap to 0 and would match the empty data. Four bytes at offset 2^64 - 1 would
    // seem to end at byte 3, inside the 16-byte file.
    const std::pair<std::string, const char*> cases[] = {
        {"{\n\"operands\": [}", "line 2"},
        {std::string(100000, '[') + std::string(100000, ']'), "expected an object"},
        {R"({"operands": []})", "\"operations\" is missing"},
        {R"({"operands": [], "operations": [], "inputs": [], "outputs": [0]})", "outputs[0]: there is no operand 0"},
        {R"({"operands": [], "operations": [{"type": 0, "inputs": [-1]}]})", "operations[0].inputs[0]: -1 is out of"},
        {WithOperands(R"({"type": 99, "dims": []})"), "operands[0].type: unknown operand type 99"},
        {WithOperands(R"({"type": 3, "dims": [1.5]})"), "operands[0].dims[0]: expected an integer"},
        {WithOperands(R"({"type": 3, "dims": [4294967296]})"), "operands[0].dims[0]: 4294967296 is out of range"},
        {WithOperands(R"({"type": 3, "dims": [3], "data": [1, 2]})"), "operands[0].data: 2 values for 3 elements"},
        {WithOperands(R"({"type": 3, "dims": [2], "data": [1, "x"]})"), "operands[0].data[1]: expected a number"},
        {WithOperands(R"({"type": 5, "dims": [1], "data": [256]})"), "value 0 (256) does not fit"},
        {WithOperands(R"({"type": 4, "dims": [1], "data": ["nan"]})"), "does not fit"},
        {WithOperands(R"({"type": 3, "dims": [2147483648, 2147483648], "data": []})"), "too large"},
        {WithOperands(R"({"type": 3, "dims": [1], "file": "none.bin"})"), "operands[0].file: cannot open"},
        {WithOperands(R"({"type": 3, "dims": [1], "file": "."})"), "is a directory"},
        {WithOperands(R"({"type": 3, "dims": [4], "file": "weights.bin", "offset": 1})"), "too few for 16 at offset 1"},
        {WithOperands(R"({"type": 3, "dims": [1], "file": "weights.bin", "offset": 18446744073709551615})"), "too few"},
    };
    for (const auto& entry : cases)
        EXPECT_THAT([&] { Read(entry.first); },
                    ThrowsMessage<HostError>(AllOf(HasSubstr("graph.json"), HasSubstr(entry.second))));
    EXPECT_THAT([&] { ReadGraphFile(m_Folder / "none.json"); }, ThrowsMessage<HostError>(HasSubstr("none.json")));
}

} // namespace
} // namespace VeltoHost
