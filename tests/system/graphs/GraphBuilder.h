// Builds a graph operation by operation, and computes with the references what each tensor should hold.
//
// The tolerances are fixed and tight. What keeps rounding from failing a test is that the builder also computes each
// tensor a few times more, with rounding errors of its own making before and after every operation, and turns down an
// operation whose results then stray by more than a part of the tolerance. A tensor that no rounding went into is
// expected exactly.
#pragma once

#include "system/graphs/GraphPlan.h"

#include <memory>
#include <optional>
#include <random>
#include <stdexcept>

namespace graphs {

using Tensors = std::vector<Tensor>;

// Thrown for an operation that cannot be added: its shapes do not fit, or its results could not be compared.
struct Unfit : std::runtime_error {
    using std::runtime_error::runtime_error;
};

inline void Demand(bool holds, const char* what)
{
    if (!holds)
        throw Unfit(what);
}

// One tensor of the graph.
struct Value {
    bool Known() const { return runs != nullptr; }
    bool Exact() const { return Known() && runs->size() == 1; }
    const Tensor& Expected() const { return runs->front(); }

    OperandId id = 0;
    Dims dims;
    OperandType type = kFloat;
    // What it should hold, then the same with rounding errors unless it is exact. Null where that would take too long.
    std::shared_ptr<const Tensors> runs = nullptr;
};
using Values = std::vector<Value>;

class GraphBuilder {
public:
    // Larger tensors hold zeros or are not computed.
    static constexpr size_t kMaxElements = 600'000;

    using Filter = std::function<bool(const GraphPlan&)>;

    enum class Kind {
        Moves,   // each result is one of the inputs' values, its negation, or a constant
        Rounds,  // does arithmetic
        Decides, // the results are whole numbers, and the caller has made sure that no rounding can change them
    };

    struct Step {
        Op type;
        Kind kind;
        OperandIds inputs;
        Values arguments; // of `compute`
        Values outputs;   // their shapes and types
        std::function<Tensors(const Tensors& arguments)> compute;
        size_t terms = 1;                       // the work for one element of a result
        std::optional<size_t> exactOutput = {}; // one that no rounding reaches, though it may reach the others
    };

    // With a filter, each operation has to leave a graph that passes it, and has to be cheap enough to compute.
    GraphBuilder(unsigned seed, bool relaxed, Filter filter = nullptr);

    GraphPlan& Plan() { return m_Plan; }
    std::mt19937& Generator() { return m_Generator; }
    double Tolerance(OperandType type) const;

    // Random values from the range, or the given ones.
    Value Input(const Dims& dims, OperandType type, double low = -2, double high = 2);
    Value Input(Tensor tensor, OperandType type);
    Value Constant(const Dims& dims, OperandType type, double low, double high);
    Value Constant(Tensor tensor, OperandType type);

    OperandId Int(int64_t value) { return Scalar(OperandType::INT32, static_cast<double>(value)); }
    OperandId Bool(bool value) { return Scalar(OperandType::BOOL, value ? 1 : 0); }
    // Of the scalar type that goes with tensors of the given type.
    OperandId Real(double value, OperandType tensorType);
    OperandId Omitted(OperandType type) { return AddOperand({type, {0}}); }
    template <typename Integer>
    OperandId Ints(const std::vector<Integer>& values, Dims dims = {})
    {
        return AddOperand({kInt, dims.empty() ? Dims{values.size()} : dims, true, {values.begin(), values.end()}});
    }

    Values Add(Step step);
    void Output(const Value& value);

    // False if the action threw Unfit; what it had added until then is taken back.
    bool Try(const std::function<void()>& action);

private:
    OperandId AddOperand(GraphPlan::Operand operand);
    OperandId Scalar(OperandType type, double value) { return AddOperand({type, {}, true, {value}}); }
    bool IsHalf(OperandType type) const { return type == kHalf || (type == kFloat && m_Plan.relaxed); }
    Tensor Random(const Dims& dims, OperandType type, double low, double high);
    void Disturb(Tensor& tensor, OperandType type);
    void Compute(Step& step);
    void DemandWellConditioned(const Value& value) const;

    GraphPlan m_Plan;
    std::mt19937 m_Generator;
    Filter m_Filter;
};

} // namespace graphs
