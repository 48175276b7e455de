/*
 * Turns a JSON document into a Graph, checking it on the way. Each Node pairs a JSON value with
 * its place, and its accessors throw a HostError with that place if the value has the wrong kind
 * or range. Operands are read first, because the id lists of the operations and of the graph are
 * checked against the operand count. ReadGraphFile finally puts the file's name in front of
 * whatever went wrong.
 */
#include "host/GraphFile.h"

#include "host/Elements.h"
#include "host/HostError.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>

namespace VeltoHost {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// A value of the file with the way to it, such as "operands[3].dims", so that every complaint names its place.
class Node {
public:
    Node(const Json& value, std::string place) : m_Value(value), m_Place(std::move(place)) {}

    template <typename... Pieces>
    [[noreturn]] void Reject(const Pieces&... pieces) const
    {
        // The root's place is empty, so its complaints start without a colon.
        Fail(m_Place, m_Place.empty() ? "" : ": ", pieces...);
    }

    // Runs an action whose failure is this value's fault.
    template <typename Action>
    auto Blame(Action action) const
    {
        // The text of the HostError is thrown again behind the place, as in "operands[0].data: 3
        // values for 4 elements". Other exceptions pass through unchanged.
        try {
            return action();
        } catch (const HostError& error) {
            Reject(error.what());
        }
    }

    std::optional<Node> Find(const std::string& key) const
    {
        Expect(m_Value.is_object(), "an object");
        const auto member = m_Value.find(key);
        // A missing key is no error here, which suits optional members; Member is for the required
        // ones.
        if (member == m_Value.end())
            return std::nullopt;
        return Node(*member, m_Place.empty() ? key : m_Place + "." + key);
    }

    Node Member(const std::string& key) const
    {
        auto member = Find(key);
        if (!member)
            Reject("\"", key, "\" is missing");
        return *member;
    }

    std::vector<Node> Elements() const
    {
        Expect(m_Value.is_array(), "a list");
        std::vector<Node> elements;
        for (size_t i = 0; i < m_Value.size(); ++i)
            elements.push_back(Element(i));
        return elements;
    }

    template <typename T>
    T Integer() const
    {
        using Limits = std::numeric_limits<T>;
        Expect(m_Value.is_number_integer(), "an integer");
        // The parser stores a number without a minus sign as unsigned, so that one can only be too
        // large and a negative one only too small. For uint32_t, 4294967296 fails against the
        // maximum and -1 against the minimum of 0. A number written as 1.0 is a float and was
        // refused above.
        const bool fits = m_Value.is_number_unsigned() ? m_Value.get<uint64_t>() <= uint64_t{Limits::max()}
                                                       : m_Value.get<int64_t>() >= int64_t{Limits::min()};
        if (!fits)
            Reject(m_Value, " is out of range");
        return m_Value.get<T>();
    }

    bool Bool() const
    {
        Expect(m_Value.is_boolean(), "true or false");
        return m_Value.get<bool>();
    }

    std::string Text() const
    {
        Expect(m_Value.is_string(), "a text");
        return m_Value.get<std::string>();
    }

    double Number() const
    {
        // JSON has no numbers for NaN and the infinities, so these texts stand for them.
        if (m_Value == "nan")
            return std::numeric_limits<double>::quiet_NaN();
        if (m_Value == "inf" || m_Value == "-inf")
            return m_Value == "inf" ? HUGE_VAL : -HUGE_VAL;
        Expect(m_Value.is_number(), "a number");
        return m_Value.get<double>();
    }

    // These lists are long, so a place is spelt out only for an element that is not a plain number.
    Values Numbers() const
    {
        Expect(m_Value.is_array(), "a list");
        Values values(m_Value.size());
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = m_Value[i].is_number() ? m_Value[i].get<double>() : Element(i).Number();
        return values;
    }

private:
    Node Element(size_t i) const { return {m_Value[i], m_Place + "[" + std::to_string(i) + "]"}; }

    void Expect(bool holds, const char* what) const
    {
        if (!holds)
            Reject("expected ", what);
    }

    // Only a reference: the parsed document must outlive every Node made from it.
    const Json& m_Value;
    std::string m_Place;
};

std::ifstream Open(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        Fail("cannot open ", path, ": ", std::strerror(errno));
    // On Linux a directory can be opened for reading, and only the read itself fails, so the check
    // above does not catch it.
    if (fs::is_directory(path))
        Fail(path, " is a directory");
    return file;
}

// Straight into the operand's memory, and only once the file is known to hold that much.
void ReadRawData(Operand& operand, const fs::path& path, uint64_t offset)
{
    std::ifstream file = Open(path);
    const size_t size = operand.ByteSize();
    const uintmax_t available = fs::file_size(path);
    // The first test keeps the subtraction from wrapping below zero. With 16 bytes available,
    // offset 12 and size 8, only 4 bytes remain and the file is refused.
    if (offset > available || size > available - offset)
        Fail(path, " has ", available, " bytes, too few for ", size, " at offset ", offset);
    file.seekg(static_cast<std::streamoff>(offset));
    if (!file.read(reinterpret_cast<char*>(operand.AllocateData()), static_cast<std::streamsize>(size)))
        Fail("cannot read ", path);
}

void ReadOperand(const Node& node, const fs::path& folder, Graph& graph)
{
    const auto type = static_cast<OperandType>(node.Member("type").Integer<uint32_t>());
    // Called only for its exception, so that an unknown type is blamed on this member before
    // anything needs the element size.
    node.Member("type").Blame([&] { FormatOf(type); });
    Shape shape;
    for (const Node& dimension : node.Member("dims").Elements())
        shape.push_back(dimension.Integer<uint32_t>());
    // The reference stays good because no further operand is added while this one is read.
    Operand& operand = graph.At(graph.Tensor(std::move(shape), type));

    const auto scale = node.Find("scale");
    const auto zeroPoint = node.Find("zero_point");
    operand.SetQuantization(scale ? static_cast<float>(scale->Number()) : 0,
                            zeroPoint ? zeroPoint->Integer<int32_t>() : 0);

    // With neither member the operand stays without data, as an intermediate result, an output or
    // an omitted operand does.
    const auto data = node.Find("data");
    const auto file = node.Find("file");
    if (data && file)
        node.Reject("has both \"data\" and \"file\"");
    if (data) {
        const Values values = data->Numbers();
        // A wrong number of values, or one that the type cannot hold, is reported at "data".
        data->Blame([&] { operand.SetValues(values); });
    } else if (file) {
        // A relative name starts from the graph file's folder, not the working directory; an
        // absolute one replaces the folder.
        const fs::path path = folder / file->Text();
        const auto offset = node.Find("offset");
        const uint64_t start = offset ? offset->Integer<uint64_t>() : 0;
        file->Blame([&] { ReadRawData(operand, path, start); });
    }
}

OperandIds ReadIds(const Node& list, Graph& graph)
{
    OperandIds ids;
    for (const Node& node : list.Elements()) {
        ids.push_back(node.Integer<OperandId>());
        // Graph itself accepts any id, so this is where a file's bad references are stopped. It
        // works only once all operands have been added.
        if (ids.back() >= graph.getOperandCount())
            node.Reject("there is no operand ", ids.back());
    }
    return ids;
}

Graph ReadGraph(const Node& root, const fs::path& folder)
{
    Graph graph;
    for (const Node& node : root.Member("operands").Elements())
        ReadOperand(node, folder, graph);
    for (const Node& node : root.Member("operations").Elements()) {
        const auto type = static_cast<OperationType>(node.Member("type").Integer<uint32_t>());
        // Read in a statement of its own, because the order in which call arguments are evaluated
        // is unspecified. A fault in the inputs is thus always reported before one in the outputs.
        OperandIds inputs = ReadIds(node.Member("inputs"), graph);
        graph.Add(type, std::move(inputs), ReadIds(node.Member("outputs"), graph));
    }
    for (OperandId id : ReadIds(root.Member("inputs"), graph))
        graph.MarkInput(id);
    for (OperandId id : ReadIds(root.Member("outputs"), graph))
        graph.MarkOutput(id);
    if (const auto relaxed = root.Find("relaxed"))
        graph.SetRelaxed(relaxed->Bool());
    if (const auto preference = root.Find("preference"))
        graph.SetPreference(preference->Integer<int32_t>());
    return graph;
}

} // namespace

Graph ReadGraphFile(const fs::path& path)
{
    // Outside the try block, since the messages of Open name the path already and would otherwise
    // carry it twice.
    std::ifstream file = Open(path);
    try {
        const Json root = Json::parse(file);
        return ReadGraph(Node(root, ""), path.parent_path());
    } catch (const std::exception& error) {
        // Parse errors and other standard exceptions become HostErrors here as well. string() is
        // used because a path streamed directly comes out in quotes.
        Fail(path.string(), ": ", error.what());
    }
}

} // namespace VeltoHost
