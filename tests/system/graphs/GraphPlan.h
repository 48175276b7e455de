// A host graph as plain data, which can be copied and changed, together with the results that it should give.
#pragma once

#include "host/Graph.h"
#include "support/Tensor.h"

namespace graphs {

using mvx::velto::OperandType;
using test::Dims;
using test::Tensor;
using VeltoHost::OperandId;
using VeltoHost::OperandIds;
using Op = mvx::velto::OperationType;

constexpr OperandType kFloat = OperandType::TENSOR_FLOAT32;
constexpr OperandType kHalf = OperandType::TENSOR_FP16;
constexpr OperandType kInt = OperandType::TENSOR_INT32;

struct GraphPlan {
    struct Operand {
        OperandType type;
        Dims dims;
        bool hasData = false;
        std::vector<double> values = {}; // all zeros if there is data and this is empty
        float scale = 0;
        int32_t zeroPoint = 0;
    };

    struct Operation {
        Op type;
        OperandIds inputs;
        OperandIds outputs;
    };

    struct Output {
        OperandId id;
        Tensor expected = {}; // without values where any will do
        double tolerance = 0; // see Agrees
    };

    // The support check does without the inputs' data, and does not read the weights.
    VeltoHost::Graph ToGraph(bool forExecution = true) const;

    // One line for each operation.
    std::string Describe() const;

    std::vector<Operand> operands;
    std::vector<Operation> operations;
    OperandIds inputs;
    std::vector<Output> outputs;
    bool relaxed = false;
    int32_t preference = mvx::velto::kPreferFastSingleAnswer;
};

const char* NameOf(Op type);

// The largest absolute value.
double Magnitude(const Tensor& tensor);

// Within tolerance * (|expected| + the magnitude of all that is expected), so that a tensor of small values is held to
// as many digits as one of large values.
testing::AssertionResult Agrees(const Tensor& actual, const Tensor& expected, double tolerance);

} // namespace graphs
