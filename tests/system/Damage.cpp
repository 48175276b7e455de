/*
 * Turns five bytes into one change to a graph plan, then sees how the accelerator copes with the
 * result. ApplyTo takes all its indices modulo the sizes of the lists, so any bytes name something
 * that exists, or an id one past the end. RestoreValues then brings the damaged operand's data
 * back in line with its type and shape. Endure asks for support, runs what is small enough, and
 * weighs the answer against what happened.
 */
#include "system/Damage.h"

#include "accelerator/TavrinAccelerator.h"
#include "host/HostError.h"
#include "host/Run.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace graphs {
namespace {

constexpr double kLargestTried = 1 << 16; // elements of one operand

// Those around the limits of images and of the integer types. A value byte that is not an index here is a small number.
constexpr double kEdgeValues[] = {
    -2147483648.0, -65536, -32769, -1000, 255,     256,        4096,       16384, 16385, 32767,  32768,    65535,
    65536,         65537,  131072, 1e6,   1 << 30, 2147483647, 4294967295, 0.5,   1e-30, -1e-30, HUGE_VAL, NAN,
};

// The byte is taken modulo 48: 0 to 23 give the integers -5 to 18, and 24 to 47 give the edge
// values. So 53 wraps to 5 and gives 0, while 47 gives NAN.
double Number(uint8_t value)
{
    constexpr int kSmallest = -5;
    constexpr size_t kSmallNumbers = 24;
    const size_t index = value % (std::size(kEdgeValues) + kSmallNumbers);
    return index < kSmallNumbers ? static_cast<int>(index) + kSmallest : kEdgeValues[index - kSmallNumbers];
}

uint32_t Size(uint8_t value)
{
    // The comparison fails for NAN and infinity, which become 0 and never reach the cast, where
    // they would be undefined. -5 becomes 5, and 0.5 becomes 0.
    const double number = std::abs(Number(value));
    return number <= UINT32_MAX ? static_cast<uint32_t>(number) : 0;
}

double ElementCount(const GraphPlan::Operand& operand)
{
    // A product of doubles cannot wrap around as an integer would: four dimensions of 65536 give
    // 2^64, not 0. No dimensions give 1.
    return std::accumulate(operand.dims.begin(), operand.dims.end(), 1.0, std::multiplies<double>());
}

// The host itself holds the data that it declares, so the values follow the type and the shape.
void RestoreValues(GraphPlan::Operand& operand)
{
    // This comes before the resize, which therefore never allocates more than 65536 values.
    if (ElementCount(operand) > kLargestTried) {
        operand.hasData = false;
        operand.values.clear();
    }
    if (operand.values.empty())
        return;
    operand.values.resize(static_cast<size_t>(ElementCount(operand)), 1);
    try {
        // A temporary operand tries the values out. If the host throws, they are dropped, but
        // hasData stays as it was.
        VeltoHost::Operand(operand.type, {operand.dims.begin(), operand.dims.end()}).SetValues(operand.values);
    } catch (const VeltoHost::HostError&) {
        operand.values.clear();
    }
}

// Replaces, inserts or removes one entry.
template <typename List>
void Edit(List& list, uint8_t how, uint8_t where, typename List::value_type entry)
{
    // An empty list always gets an insertion, so the remainders by its size below never divide by
    // zero. Of `how % 4`, 0 inserts, 1 removes, and 2 and 3 replace.
    if (list.empty() || how % 4 == 0)
        list.insert(list.begin() + where % (list.size() + 1), entry);
    else if (how % 4 == 1)
        list.erase(list.begin() + where % list.size());
    else
        list[where % list.size()] = entry;
}

} // namespace

void Damage::ApplyTo(GraphPlan& plan) const
{
    enum { Value, OtherValue, Shape, OtherShape, Type, Data, Inputs, Outputs, Code, Order, Border, KindCount };
    constexpr unsigned kOperandTypes = 15;
    constexpr unsigned kOperationCodes = 100; // a few more than there are
    // The quotient picks the edit and the remainder the kind: 25 is OtherShape (25 % 11 = 3) with
    // how = 2, a replacement.
    const uint8_t how = kind / KindCount;

    GraphPlan::Operation& target = plan.operations[operation % plan.operations.size()];
    OperandIds used = target.inputs;
    used.insert(used.end(), target.outputs.begin(), target.outputs.end());
    const OperandId id = used.empty() ? 0 : used[operand % used.size()];
    // The remainder is needed because earlier damage to the same plan may have left an id that is
    // one too many.
    GraphPlan::Operand& victim = plan.operands[id % plan.operands.size()];
    const OperandId someId = value % (plan.operands.size() + 1); // may be one too many

    switch (kind % KindCount) {
    case Value:
    case OtherValue:
        if (!victim.values.empty())
            victim.values[element % victim.values.size()] = Number(value);
        break;
    case Shape:
    case OtherShape: Edit(victim.dims, how, element, Size(value)); break;
    case Type: victim.type = static_cast<OperandType>(value % kOperandTypes); break;
    case Data: victim.hasData = !victim.hasData; break;
    case Inputs: Edit(target.inputs, how, element, someId); break;
    case Outputs: Edit(target.outputs, how, element, someId); break;
    case Code: target.type = static_cast<Op>(value % kOperationCodes); break;
    case Order: std::swap(target, plan.operations[value % plan.operations.size()]); break;
    case Border:
        // Unlike an operation's ids, these stay within the operands, since Endure looks up the
        // plan's inputs without a check.
        if (operand % 2 == 0)
            Edit(plan.inputs, how, element, someId % plan.operands.size());
        else
            Edit(plan.outputs, how, element, {someId % plan.operands.size()});
        break;
    }
    RestoreValues(victim);
}

Survival Endure(const GraphPlan& plan)
{
    static VeltoHost::AcceleratorContext context;
    static mvx::velto::gpu::TavrinAccelerator accelerator(&context);

    VeltoHost::Graph graph = plan.ToGraph();
    const bool isSupported = VeltoHost::QuerySupport(accelerator, graph).All();
    const auto isLarge = [](const GraphPlan::Operand& operand) { return ElementCount(operand) > kLargestTried; };
    if (std::any_of(plan.operands.begin(), plan.operands.end(), isLarge))
        return isSupported ? Survival::Supported : Survival::Refused;

    const VeltoHost::RunResult result = VeltoHost::RunUnasked(accelerator, graph);
    if (!isSupported)
        return Survival::Refused;
    if (result.Succeeded())
        return Survival::Ran;
    // Only a graph that was created is excused for an input without data; a failed creation breaks
    // the promise regardless.
    const auto lacksData = [&](OperandId id) { return !plan.operands[id].hasData; };
    const bool isExcused = result.created && std::any_of(plan.inputs.begin(), plan.inputs.end(), lacksData);
    return isExcused ? Survival::Supported : Survival::BrokenPromise;
}

} // namespace graphs
