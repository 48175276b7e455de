// One operation of the pseudo graph, and the checked way to its operands and parameters.
//
// Whatever an app put in the graph, no accessor reads out of bounds: one that is asked for an operand, a dimension or a
// value that is not there, or is of another type, throws a Refusal. A negative index counts from the end.
#pragma once

#include "accelerator/PseudoOperand.h"
#include "accelerator/Weights.h"
#include "core/network/LayerCodes.h"

#include <initializer_list>

namespace mvx::velto::gpu {

class PseudoGraph;

enum class PseudoOpType : uint8_t {
    Operation, // one of the host's
    Input,     // from the host's graph input to the operand that carries it
    Output,    // from the operand that carries a graph output to the host's
    Transpose, // inserted to change a data order
};

struct IntTensorParam {
    std::vector<int32_t> values;
    Dims dims;
};

struct PaddingParams {
    enum class ErrorCode { NO_ERROR, INVALID };

    ErrorCode errorCode = ErrorCode::INVALID;
    DlSystem::PaddingSizeStrategy strategy{};
    int32_t padY = 0; // above
    int32_t padX = 0; // on the left
};

// Kernels take window sizes, strides, paddings and dilations as 16-bit integers.
constexpr int32_t kMaxWindowParam = INT16_MAX;

class PseudoOperation {
public:
    static constexpr auto kNoCode = static_cast<OperationType>(UINT32_MAX);

    PseudoOperation(PseudoGraph& graph, IOperation& hostOperation, size_t index);
    PseudoOperation(PseudoGraph& graph, PseudoOpType kind, size_t index, std::vector<OperandId> inputs,
                    std::vector<OperandId> outputs);

    size_t index() const { return m_Index; }
    // The host operation whose support answer this one counts towards.
    uint32_t sourceIndex() const { return m_SourceIndex; }
    PseudoOpType kind() const { return m_Kind; }
    OperationType code() const { return m_Code; }
    // False if it names an operand that does not exist, or writes one that something else has written.
    bool wellFormed() const { return m_WellFormed; }

    int inputCount() const { return static_cast<int>(m_Inputs.size()); }
    int outputCount() const { return static_cast<int>(m_Outputs.size()); }
    static size_t regularizeIndex(int i, size_t count);
    size_t regularizeInputIndex(int i) const { return regularizeIndex(i, m_Inputs.size()); }
    size_t regularizeOutputIndex(int i) const { return regularizeIndex(i, m_Outputs.size()); }

    OperandId inputId(int i) const { return m_Inputs[regularizeInputIndex(i)]; }
    OperandId outputId(int i) const { return m_Outputs[regularizeOutputIndex(i)]; }
    PseudoOperand& inputOperand(int i) const;
    PseudoOperand& outputOperand(int i) const;
    OperandType inputType(int i) const { return inputOperand(i).Type(); }
    OperandType outputType(int i) const { return outputOperand(i).Type(); }
    const Dims& inputShape(int i) const { return inputOperand(i).Shape(); }
    const Dims& outputShape(int i) const { return outputOperand(i).Shape(); }
    const Dims& inputShape(int i, size_t rank) const;
    void setInputId(int i, OperandId id);
    void setOutputId(int i, OperandId id);

    void expectSameType(std::initializer_list<int> inputs) const;
    // Refuses an output that differs from what the inputs give. One that no buffer could hold is let through, since
    // appending the record answers for it with a level of its own.
    void expectOutput(int i, const Dims& shape, OperandType type) const;
    // Output 0, with the type of input 0.
    void expectOutput(const Dims& shape) const { expectOutput(0, shape, inputType(0)); }

    bool checkStaticInput(int i) const { return inputOperand(i).Static(); }
    // Both ends included.
    bool checkStaticInputs(int first, int last) const;

    const uint8_t* getParamMemory(int i) const;
    int32_t getIntParam(int i) const;
    // The default stands in for an input beyond the list.
    int32_t getIntParam(int i, int32_t defaultValue) const;
    bool getBoolParam(int i) const;
    float getFloatParam(int i) const;
    // An axis of input 0, made non-negative.
    size_t getAxisParam(int i) const;
    std::vector<int32_t> getShapeParam(int i) const;
    IntTensorParam getIntTensorParam(int i) const;
    // Null unless the input is a weight tensor whose rank fits. With `dummy` no data is read.
    SpanPtr getTensorParam(int i, bool dummy, Permute permute) const;
    // From four explicit paddings or a padding scheme at `paramIndex`. The filter sizes include any dilation.
    PaddingParams getPaddingParams(int inputIndex, int paramIndex, int strideY, int strideX, int filterY, int filterX,
                                   bool explicitPadding) const;

    // Makes input i a new constant, an int32_t or a bool, lengthening the list if need be.
    template <typename T>
    void replaceArg(int i, T value);

    // Brings the inputs into the data orders that this operation computes in, and notes those of its outputs.
    void AxesToMoraOrder();
    void requireInputOrder(int i, DataOrder order);
    void requireOriginalInputOrder(int i) { requireInputOrder(i, DataOrder::Unspecified); }
    // For an operation with an optional NCHW flag at `layoutIndex`.
    void requireNhwcOrder(int layoutIndex);
    // Picks the common order that takes the fewest new transposes.
    void requireSameOrder(const std::vector<int>& inputs);
    void setOutputOrder(int i, DataOrder original, DataOrder current);
    void setOutputOrder(int i, DataOrder order) { setOutputOrder(i, order, order); }
    void propagateInputOrder(int i);

private:
    friend class PseudoGraph;

    void link();
    void permuteAxisParam(int i);

    std::vector<OperandId> m_Inputs;
    std::vector<OperandId> m_Outputs;
    PseudoGraph& m_Graph;
    uint32_t m_SourceIndex = 0;
    size_t m_Index;
    PseudoOpType m_Kind;
    OperationType m_Code = kNoCode;
    bool m_WellFormed = true;
};

} // namespace mvx::velto::gpu
