/*
 * Turns a plan into a host graph to run or to check for support, writes it out as text, and judges
 * results against what is expected. Operations and the input and output lists name operands by
 * their index in the plan, and ToGraph relies on the host graph handing out the same numbers as
 * ids. Agrees compares in units of the largest expected value, which it gets from Magnitude.
 */
#include "system/graphs/GraphPlan.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

namespace graphs {
namespace {

// A short constant by its values, anything else by its id, type and shape.
void Print(std::ostream& out, const GraphPlan& plan, OperandId id)
{
    constexpr size_t kShownValues = 8;
    // A plan with a dangling id can still be described, where indexing would read past the end of
    // the operands.
    if (id >= plan.operands.size()) {
        out << " unknown" << id;
        return;
    }
    const GraphPlan::Operand& operand = plan.operands[id];
    const bool isInput = std::count(plan.inputs.begin(), plan.inputs.end(), id) != 0;
    if (operand.dims.empty() && operand.values.size() == 1) {
        out << ' ' << operand.values[0];
    } else if (operand.type == kInt && operand.hasData && !isInput && operand.values.size() <= kShownValues) {
        out << ' ' << testing::PrintToString(operand.values);
    } else {
        // An input may carry data as well, so being an input is asked first.
        out << ' ' << (isInput ? "in" : operand.hasData ? "const" : "t") << id << DlSystem::DimString(operand.dims);
        out << (operand.type == kHalf ? "h" : operand.type == kInt ? "i" : "");
    }
}

} // namespace

VeltoHost::Graph GraphPlan::ToGraph(bool forExecution) const
{
    VeltoHost::Graph graph;
    // No operand may be skipped here, or later ids would no longer match the plan's indices.
    for (const Operand& operand : operands) {
        const OperandId id = graph.Tensor({operand.dims.begin(), operand.dims.end()}, operand.type);
        VeltoHost::Operand& made = graph.At(id);
        made.SetQuantization(operand.scale, operand.zeroPoint);
        if (!operand.hasData || (!forExecution && std::count(inputs.begin(), inputs.end(), id) != 0))
            continue;
        // Without values the data still has to exist for the support check, but its bytes are
        // cleared just for an execution.
        if (!operand.values.empty())
            made.SetValues(operand.values);
        else if (uint8_t* data = made.AllocateData(); forExecution)
            std::memset(data, 0, made.ByteSize());
    }
    for (const Operation& operation : operations)
        graph.Add(operation.type, operation.inputs, operation.outputs);
    for (const OperandId id : inputs)
        graph.MarkInput(id);
    for (const Output& output : outputs)
        graph.MarkOutput(output.id);
    graph.SetRelaxed(relaxed);
    graph.SetPreference(preference);
    return graph;
}

std::string GraphPlan::Describe() const
{
    std::ostringstream out;
    for (const Operation& operation : operations) {
        out << NameOf(operation.type);
        for (const OperandId id : operation.inputs)
            Print(out, *this, id);
        out << " ->";
        for (const OperandId id : operation.outputs)
            Print(out, *this, id);
        out << '\n';
    }
    out << (relaxed ? "relaxed, outputs" : "outputs");
    for (const Output& output : outputs)
        Print(out, *this, output.id);
    return out.str();
}

const char* NameOf(Op type)
{
    switch (type) {
#define NAME_CASE(name, code)                                                                                          \
    case Op::name: return #name;
        VELTO_OPERATION_TYPES(NAME_CASE)
#undef NAME_CASE
    }
    return "?";
}

double Magnitude(const Tensor& tensor)
{
    double largest = 0;
    for (const double value : tensor.values)
        largest = std::max(largest, std::abs(value));
    return largest;
}

testing::AssertionResult Agrees(const Tensor& actual, const Tensor& expected, double tolerance)
{
    const double magnitude = Magnitude(expected);
    // If all that is expected is zero there is no unit to divide by, so the comparison takes no
    // tolerance.
    if (tolerance == 0 || magnitude == 0)
        return test::Matches(actual, expected);
    // With 100 and 1 expected and a tolerance of 0.001, the 1 becomes 0.01 and may be off by 0.001
    // * (0.01 + 1), which is 0.101 before scaling.
    const auto scaled = [&](double value) { return value / magnitude; };
    return test::Matches(test::Map(actual, scaled), test::Map(expected, scaled), tolerance)
           << " (in units of " << magnitude << ")";
}

} // namespace graphs
