/*
 * Builds a random plan together with the results that a reference expects of it. Inputs and
 * constants start with known values, and Add appends an operation and lets Compute work out its
 * outputs from those of its arguments. Each inexact value is carried as several runs, one clean
 * and the others with simulated rounding errors. Where these drift too far apart the graph would
 * be no fair test, so the step is turned down, and Try takes it back out of the plan.
 */
#include "system/graphs/GraphBuilder.h"

#include "core/Half.h"

#include <algorithm>
#include <cmath>

namespace graphs {
namespace {

constexpr size_t kMaxTerms = 4'000'000; // of one operation
// Besides the clean run, so an inexact value holds four tensors.
constexpr size_t kDisturbedRuns = 3;

constexpr double kFloatTolerance = 2e-5;
constexpr double kHalfTolerance = 1e-2;
// A quarter: for floats, disturbed runs may stray by 5e-6 of the 2e-5 allowed to the accelerator.
constexpr double kStrayShare = 0.25; // of the tolerance

// The largest relative error of one rounding. That of floats leaves room for the library's functions.
constexpr double kFloatError = 0x1p-21;
// A half has 11 significant bits, so rounding to nearest is off by at most this share.
constexpr double kHalfError = 0x1p-11;

// Between these a tensor's larger values keep all their digits.
constexpr double kLeastFloatMagnitude = 1e-6;
constexpr double kLeastHalfMagnitude = 1e-3;
constexpr double kLargestMagnitude = 1e3;

// From 0 to 1. The standard's distributions differ between libraries, and a seed should mean one graph everywhere.
double Fraction(std::mt19937& generator)
{
    return static_cast<double>(generator()) / std::mt19937::max();
}

} // namespace

GraphBuilder::GraphBuilder(unsigned seed, bool relaxed, Filter filter) : m_Generator(seed), m_Filter(std::move(filter))
{
    m_Plan.relaxed = relaxed;
}

double GraphBuilder::Tolerance(OperandType type) const
{
    return IsHalf(type) ? kHalfTolerance : kFloatTolerance;
}

OperandId GraphBuilder::AddOperand(GraphPlan::Operand operand)
{
    m_Plan.operands.push_back(std::move(operand));
    return m_Plan.operands.size() - 1;
}

// The values are exact in the type that they will be computed in.
Tensor GraphBuilder::Random(const Dims& dims, OperandType type, double low, double high)
{
    if (DlSystem::SaturatedProduct(dims) > kMaxElements) {
        // With a filter this turns the graph down. Without one the tensor keeps its shape but has
        // no values, and nothing that depends on it is computed.
        Demand(!m_Filter, "a tensor is too large");
        return {dims, {}};
    }
    return test::Map(Tensor(dims), [&](double) -> double {
        const double value = low + (high - low) * Fraction(m_Generator);
        if (type != kFloat && type != kHalf)
            return std::round(value);
        const auto single = static_cast<float>(value);
        // Going through the narrow type and back drops the digits it cannot hold: as a half, 0.1
        // becomes 0.0999755859375.
        return IsHalf(type) ? DlSystem::HalfToFloat(DlSystem::FloatToHalf(single)) : single;
    });
}

Value GraphBuilder::Input(const Dims& dims, OperandType type, double low, double high)
{
    return Input(Random(dims, type, low, high), type);
}

Value GraphBuilder::Input(Tensor tensor, OperandType type)
{
    Value value = Constant(std::move(tensor), type);
    m_Plan.inputs.push_back(value.id);
    return value;
}

Value GraphBuilder::Constant(const Dims& dims, OperandType type, double low, double high)
{
    return Constant(Random(dims, type, low, high), type);
}

Value GraphBuilder::Constant(Tensor tensor, OperandType type)
{
    // The values are copied here, before the tensor is moved into its single run below.
    Value value{AddOperand({type, tensor.dims, true, tensor.values}), tensor.dims, type};
    if (!tensor.values.empty())
        value.runs = std::make_shared<Tensors>(1, std::move(tensor));
    return value;
}

OperandId GraphBuilder::Real(double value, OperandType tensorType)
{
    return Scalar(tensorType == kHalf ? OperandType::FLOAT16 : OperandType::FLOAT32, value);
}

Values GraphBuilder::Add(Step step)
{
    bool computable = std::all_of(step.arguments.begin(), step.arguments.end(), std::mem_fn(&Value::Known));
    OperandIds outputs;
    for (Value& output : step.outputs) {
        output = {AddOperand({output.type, output.dims}), output.dims, output.type};
        outputs.push_back(output.id);
        const size_t elements = DlSystem::SaturatedProduct(output.dims);
        // The element count is checked first, which keeps the product from overflowing. 1000
        // elements of 5000 terms make 5 million, over the limit of 4 million.
        computable = computable && elements <= kMaxElements && elements * step.terms <= kMaxTerms;
    }
    // Added before the filter is asked, since the filter judges the whole plan. Try removes it
    // again if the answer is no.
    m_Plan.operations.push_back({step.type, step.inputs, outputs});

    Demand(!m_Filter || (computable && m_Filter(m_Plan)), "the operation is too large, or the filter turned it down");
    if (computable)
        Compute(step);
    return step.outputs;
}

void GraphBuilder::Disturb(Tensor& tensor, OperandType type)
{
    const double error = IsHalf(type) ? kHalfError : kFloatError;
    // The error is relative, so a zero stays zero. A half of 1 moves by at most 0.00049.
    for (double& value : tensor.values)
        value *= 1 + error * (2 * Fraction(m_Generator) - 1);
}

void GraphBuilder::Compute(Step& step)
{
    const bool rounds = step.kind == Kind::Rounds;
    const bool exactArguments = std::all_of(step.arguments.begin(), step.arguments.end(), std::mem_fn(&Value::Exact));
    // A step that decides is exact even if its arguments are not, one that rounds never is, and
    // any other is as exact as its arguments.
    const bool exact = step.kind == Kind::Decides || (!rounds && exactArguments);

    std::vector<Tensors> runs(step.outputs.size());
    for (size_t run = 0; run <= (exact ? 0 : kDisturbedRuns); ++run) {
        const bool disturbs = rounds && run > 0;
        Tensors arguments;
        for (const Value& argument : step.arguments) {
            // Run n of a result comes from run n of its arguments, so errors build up along the
            // graph. Exact arguments have only run 0.
            arguments.push_back(argument.runs->at(argument.Exact() ? 0 : run));
            if (disturbs)
                Disturb(arguments.back(), argument.type);
        }
        Tensors results = step.compute(arguments);
        for (size_t i = 0; i < results.size(); ++i) {
            // Not an Unfit, so Try lets it through: a wrong reference must not pass for an unlucky
            // graph.
            if (results[i].dims != step.outputs.at(i).dims)
                throw std::logic_error(std::string("the reference gives another shape for ") + NameOf(step.type));
            if (disturbs)
                Disturb(results[i], step.outputs[i].type);
            // An exact output keeps the clean run alone.
            if (run == 0 || i != step.exactOutput)
                runs[i].push_back(std::move(results[i]));
        }
    }

    for (size_t i = 0; i < runs.size(); ++i) {
        step.outputs[i].runs = std::make_shared<Tensors>(std::move(runs[i]));
        DemandWellConditioned(step.outputs[i]);
    }
}

void GraphBuilder::DemandWellConditioned(const Value& value) const
{
    if (value.Exact())
        return;
    const std::vector<double>& expected = value.Expected().values;
    const double magnitude = Magnitude(value.Expected());
    const double least = IsHalf(value.type) ? kLeastHalfMagnitude : kLeastFloatMagnitude;
    Demand(magnitude >= least && magnitude <= kLargestMagnitude, "the results are too small or too large");

    const double allowed = kStrayShare * Tolerance(value.type);
    for (const Tensor& run : *value.runs) {
        for (size_t i = 0; i < expected.size(); ++i) {
            // With halves, a magnitude of 1 and an expected 1, a run may stray by 0.0025 * (1 + 1)
            // = 0.005. A NAN fails the comparison.
            Demand(std::abs(run.values[i] - expected[i]) <= allowed * (magnitude + std::abs(expected[i])),
                   "rounding changes the results too much");
        }
    }
}

void GraphBuilder::Output(const Value& value)
{
    // An unknown value gets an empty tensor, which Judge skips, and an exact one must match
    // without tolerance.
    m_Plan.outputs.push_back(
        {value.id, value.Known() ? value.Expected() : Tensor(), value.Exact() ? 0 : Tolerance(value.type)});
}

bool GraphBuilder::Try(const std::function<void()>& action)
{
    // Ids are indices into these lists, so cutting them back to their old sizes leaves earlier ids
    // valid. Outputs are not cut back, and the generator is not rewound, so another attempt draws
    // new numbers.
    const size_t operands = m_Plan.operands.size();
    const size_t operations = m_Plan.operations.size();
    const size_t inputs = m_Plan.inputs.size();
    try {
        action();
        return true;
    } catch (const Unfit&) {
        m_Plan.operands.resize(operands);
        m_Plan.operations.resize(operations);
        m_Plan.inputs.resize(inputs);
        return false;
    }
}

} // namespace graphs
