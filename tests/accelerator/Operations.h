// A short way to write one host operation with its operands, and to see what translation makes of it.
#pragma once

#include "accelerator/translation/GraphTranslation.h"
#include "host/Graph.h"

namespace test {

using mvx::velto::OperandType;
using mvx::velto::gpu::GraphTranslation;
using mvx::velto::gpu::OSL;
using VeltoHost::Graph;
using VeltoHost::Shape;
using VeltoHost::Values;
using Op = mvx::velto::OperationType;

constexpr OperandType kFloat = OperandType::TENSOR_FLOAT32;
constexpr OperandType kHalf = OperandType::TENSOR_FP16;
constexpr OperandType kInt = OperandType::TENSOR_INT32;
constexpr OperandType kQuant = OperandType::TENSOR_QUANT8_ASYMM;

// A plain int, float or bool stands for a constant scalar.
struct Arg {
    enum Kind { Runtime, Constant, Omitted };

    Arg(int value) : Arg(Constant, OperandType::INT32, {}, {static_cast<double>(value)}) {}
    Arg(float value) : Arg(Constant, OperandType::FLOAT32, {}, {value}) {}
    Arg(bool value) : Arg(Constant, OperandType::BOOL, {}, {value ? 1.0 : 0.0}) {}
    Arg(Kind kind, OperandType type, Shape shape, Values values = {})
        : kind(kind), type(type), shape(std::move(shape)), values(std::move(values))
    {}

    Kind kind;
    OperandType type;
    Shape shape;
    Values values;
};

// A graph input or output.
Arg T(Shape shape, OperandType type = kFloat);
// Constant weights that count up from `first`.
Arg W(Shape shape, OperandType type = kFloat, double first = 1);
Arg Ints(Values values);
Arg Omitted(Shape shape = {0}, OperandType type = kFloat);

struct OperationSpec {
    Op code;
    std::vector<Arg> inputs;
    std::vector<Arg> outputs;

    // With one input replaced.
    OperationSpec With(size_t input, Arg arg) const;
    Graph ToGraph() const;
};

// Input size 3 and 2 units; the weights at input i count up from 10 * i.
OperationSpec Lstm(bool projection = false, std::vector<Arg> normalization = {}, OperandType type = kFloat);

std::vector<OSL> SupportLevels(Graph& graph);

// The records that an executor would get, but for the inputs', each as "Type name(inputs) shape fields"; or "refused".
std::string Translated(Graph& graph);
std::string Describe(const DlSystem::NetworkDescriptor& net);
// The shape, then the values.
std::string Describe(const DlSystem::SpanPtr& span);

} // namespace test
