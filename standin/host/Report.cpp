/*
 * Writes the outcome of a run either as one JSON object on a line or as indented text. Both forms
 * follow how far the run got: support levels first, then whether an executor was created, then
 * status, outputs and times. The JSON form carries all output values, while the text form cuts
 * long lists short. Each report is flushed when it is complete.
 */
#include "host/Report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <iomanip>
#include <ostream>
#include <sstream>

namespace VeltoHost {
namespace {

using Json = nlohmann::ordered_json;

// Longer lists are cut to this many entries, in the text form only.
constexpr size_t kShownValues = 12;
constexpr int kNameColumn = 30;

// Non-finite values become the same texts that graph files use for them, since JSON has no numbers
// for these.
Json ToJson(double value)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    // A cast to an integer would lose the sign of -0.0, so that value stays a double.
    const bool negativeZero = value == 0 && std::signbit(value);
    // Whole numbers up to the 32-bit range print without a fraction: 3.0 becomes 3, while 1e10
    // stays a double. The bound also keeps the cast within int64_t.
    if (value == std::trunc(value) && std::abs(value) <= UINT32_MAX && !negativeZero)
        return static_cast<int64_t>(value);
    return value;
}

// File names and quoted file contents need not be UTF-8.
void PrintLine(std::ostream& out, const Json& line)
{
    // The indent of -1 keeps everything on one line. The replace handler substitutes ill-formed
    // bytes, where the default one would throw.
    out << line.dump(-1, ' ', false, Json::error_handler_t::replace) << std::endl;
}

std::string NameOf(OperationType type)
{
    // The macro makes one case for each known type. A graph file may hold any 32-bit code, so an
    // unlisted one falls out of the switch and is shown by its number.
    switch (type) {
#define VELTO_NAME(name, code)                                                                                         \
    case OperationType::name: return #name;
        VELTO_OPERATION_TYPES(VELTO_NAME)
#undef VELTO_NAME
    }
    return "operation " + std::to_string(static_cast<uint32_t>(type));
}

const char* NameOf(OperationSupportLevel level)
{
    switch (level) {
    case OperationSupportLevel::SUPPORTED: return "supported";
    case OperationSupportLevel::UNSUPPORTED_OPERAND: return "unsupported (an operand's type or shape)";
    default: return "unsupported";
    }
}

template <typename T>
std::string Shortened(const std::vector<T>& values)
{
    std::ostringstream text;
    for (size_t i = 0; i < std::min(values.size(), kShownValues); ++i)
        text << (i ? ", " : "") << values[i];
    // For 15 values this follows the first 12 with ", ... (15 in all)".
    if (values.size() > kShownValues)
        text << ", ... (" << values.size() << " in all)";
    return text.str();
}

std::string Milliseconds(double value)
{
    std::ostringstream text;
    text << std::fixed << std::setprecision(2) << value << " ms";
    return text.str();
}

void PrintExecution(std::ostream& out, Graph& graph, const RunResult& result)
{
    if (result.Succeeded()) {
        // RunUnasked collects the outputs in the graph's output order, so the same k finds the
        // operand and its shape.
        for (size_t k = 0; k < result.outputs.size(); ++k)
            out << "  output " << k << " [" << Shortened(graph.At(graph.getOutput(k)).GetShape())
                << "]: " << Shortened(result.outputs[k]) << '\n';
    } else {
        out << "  execution failed with status " << result.status << '\n';
    }
    std::vector<std::string> times;
    std::transform(result.executeMs.begin(), result.executeMs.end(), std::back_inserter(times), Milliseconds);
    out << "  created in " << Milliseconds(result.createMs) << ", executed in " << Shortened(times) << '\n';
}

} // namespace

void PrintJson(std::ostream& out, const std::string& name, const RunResult& result)
{
    Json line = {{"graph", name}, {"support", result.support.levels}};
    // Without full support no creation was tried, so the key is left out rather than printed as
    // false.
    if (result.support.All())
        line["created"] = result.created;
    if (result.created) {
        line["status"] = result.status;
        // Use this reference only before the next key is added: ordered_json keeps its members in
        // a vector, which may then move them.
        Json& outputs = line["outputs"] = Json::array();
        for (const Values& values : result.outputs) {
            Json& list = outputs.emplace_back(Json::array());
            std::transform(values.begin(), values.end(), std::back_inserter(list), ToJson);
        }
        line["create_ms"] = result.createMs;
        line["execute_ms"] = result.executeMs;
    }
    PrintLine(out, line);
}

void PrintJsonError(std::ostream& out, const std::string& name, const std::string& error)
{
    PrintLine(out, {{"graph", name}, {"error", error}});
}

void PrintText(std::ostream& out, const std::string& name, Graph& graph, const RunResult& result)
{
    out << name << '\n';
    // Levels and operations share their index. The left alignment sticks to the stream, so the
    // right one is set again for each number.
    for (size_t i = 0; i < result.support.levels.size(); ++i)
        out << std::right << std::setw(5) << i << "  " << std::left << std::setw(kNameColumn)
            << NameOf(graph.getOperation(i)->getType()) << NameOf(result.support.levels[i]) << '\n';
    if (!result.support.All())
        out << "  not run: an operation is unsupported (--debug shows why)\n";
    else if (!result.created)
        out << "  not run: no executor could be created (--debug shows why)\n";
    else
        PrintExecution(out, graph, result);
    out.flush();
}

} // namespace VeltoHost
