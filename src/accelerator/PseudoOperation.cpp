/*
 * Gives an operation checked access to its operands through the graph, which owns them, while the
 * operation keeps only their ids. Construction links the ids into the graph as consumer and
 * producer, and the setters keep those links in step. Parameter getters first check the type, then
 * go through getParamMemory, which insists on a constant that is present, and only then read
 * bytes. A failed REQUIRE throws, whereas padding or weights that can't be used come back as an
 * invalid or null result.
 */
#include "accelerator/PseudoOperation.h"

#include "Infrastructure/Logging/Log.h"
#include "accelerator/PseudoGraph.h"
#include "accelerator/Refusal.h"
#include "core/Half.h"

#include <algorithm>
#include <cstring>

namespace mvx::velto::gpu {
namespace {

using DlSystem::PaddingSizeStrategy;

enum PaddingScheme : int32_t { kPaddingNone = 0, kPaddingSame = 1, kPaddingValid = 2 };

// Copies bytewise, because operand data need not be aligned for T.
template <typename T>
T Load(const uint8_t* bytes)
{
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// An odd total leaves its extra cell behind the data.
int32_t SamePaddingBefore(size_t size, int64_t stride, int64_t filter)
{
    const auto input = static_cast<int64_t>(size);
    // Rounds up, so a partly covered stride still yields an output. For size 224, stride 2 and
    // filter 7 that is 112 outputs, which need 111 * 2 + 7 - 224 = 5 cells of padding: 2 go before
    // the data and 3 behind.
    const int64_t output = (input + stride - 1) / stride;
    return static_cast<int32_t>(std::max<int64_t>((output - 1) * stride + filter - input, 0) / 2);
}

} // namespace

// An id that is no host operand is left out of the list and marks the operation as not well
// formed. Later operands then move up one position, so wellFormed must be checked before positions
// are relied on.
PseudoOperation::PseudoOperation(PseudoGraph& graph, IOperation& hostOperation, size_t index)
    : m_Graph(graph), m_Index(index), m_Kind(PseudoOpType::Operation), m_Code(hostOperation.getType())
{
    const auto take = [&](uint64_t id, std::vector<OperandId>& list) {
        if (graph.IsHostOperand(id))
            list.push_back(static_cast<OperandId>(id));
        else
            m_WellFormed = false;
    };
    for (uint64_t i = 0, count = hostOperation.getInputCount(); i < count; ++i)
        take(hostOperation.getInput(i), m_Inputs);
    for (uint64_t i = 0, count = hostOperation.getOutputCount(); i < count; ++i)
        take(hostOperation.getOutput(i), m_Outputs);
    link();
}

PseudoOperation::PseudoOperation(PseudoGraph& graph, PseudoOpType kind, size_t index, std::vector<OperandId> inputs,
                                 std::vector<OperandId> outputs)
    : m_Inputs(std::move(inputs)), m_Outputs(std::move(outputs)), m_Graph(graph), m_Index(index), m_Kind(kind)
{
    link();
}

void PseudoOperation::link()
{
    for (const OperandId id : m_Inputs)
        m_Graph.AddConsumer(id, m_Index);
    for (const OperandId id : m_Outputs)
        m_Graph.SetProducer(id, m_Index);
}

size_t PseudoOperation::regularizeIndex(int i, size_t count)
{
    const auto operandCount = static_cast<int64_t>(count);
    // With 3 operands, -1 becomes (-1 + 3) % 3 = 2. With none, the remainder is skipped to avoid
    // dividing by zero, and the check below refuses the index whatever its sign.
    const int64_t operandIndex = i < 0 && count > 0 ? (i % operandCount + operandCount) % operandCount : i;
    REQUIRE(operandIndex >= 0 && operandIndex < operandCount);
    return static_cast<size_t>(operandIndex);
}

PseudoOperand& PseudoOperation::inputOperand(int i) const
{
    return m_Graph.Operand(inputId(i));
}

PseudoOperand& PseudoOperation::outputOperand(int i) const
{
    return m_Graph.Operand(outputId(i));
}

const Dims& PseudoOperation::inputShape(int i, size_t rank) const
{
    REQUIRE(inputShape(i).size() == rank);
    return inputShape(i);
}

void PseudoOperation::setInputId(int i, OperandId id)
{
    OperandId& input = m_Inputs[regularizeInputIndex(i)];
    // The graph needs the old id to move the link, so this comes before the assignment. `input`
    // refers into the list, and the assignment changes the list itself.
    m_Graph.ReplaceConsumer(m_Index, input, id);
    input = id;
}

void PseudoOperation::setOutputId(int i, OperandId id)
{
    m_Outputs[regularizeOutputIndex(i)] = id;
    m_Graph.SetProducer(id, m_Index);
}

void PseudoOperation::expectSameType(std::initializer_list<int> inputs) const
{
    const int first = *inputs.begin();
    for (const int i : inputs)
        REQUIRE(inputType(i) == inputType(first));
}

void PseudoOperation::expectOutput(int i, const Dims& shape, OperandType type) const
{
    if (!outputOperand(i).Representable())
        return;
    // Logged before the checks because a refusal quotes only the text of its condition, not the
    // two shapes.
    if (outputShape(i) != shape)
        DEBUG_LOG(VELTO_GPU, DEBUG1, "output %d has shape %s, but the inputs give %s", i,
                  DlSystem::DimString(outputShape(i)).c_str(), DlSystem::DimString(shape).c_str());
    REQUIRE(outputShape(i) == shape);
    REQUIRE(outputType(i) == type);
}

bool PseudoOperation::checkStaticInputs(int first, int last) const
{
    const size_t begin = regularizeInputIndex(first);
    // Makes the end exclusive and the range at least one input long. For 0 and -1 with four
    // inputs, the range is 0 to 4; if `last` lies before `first`, only `first` is checked.
    const size_t end = std::max(begin, regularizeInputIndex(last)) + 1;
    return std::all_of(m_Inputs.data() + begin, m_Inputs.data() + end,
                       [&](OperandId id) { return m_Graph.Operand(id).Static(); });
}

const uint8_t* PseudoOperation::getParamMemory(int i) const
{
    // The two checks together guarantee a non-null pointer: a static operand without data, or with
    // a zero dimension, counts as omitted.
    REQUIRE(checkStaticInput(i));
    REQUIRE(!inputOperand(i).Omitted());
    return inputOperand(i).Data();
}

int32_t PseudoOperation::getIntParam(int i) const
{
    REQUIRE(inputType(i) == OperandType::INT32);
    return Load<int32_t>(getParamMemory(i));
}

int32_t PseudoOperation::getIntParam(int i, int32_t defaultValue) const
{
    // A negative index also takes the default here instead of counting from the end. An input that
    // is in the list must still be a constant INT32, or the operation is refused.
    return i >= 0 && i < inputCount() ? getIntParam(i) : defaultValue;
}

bool PseudoOperation::getBoolParam(int i) const
{
    REQUIRE(inputType(i) == OperandType::BOOL);
    return *getParamMemory(i) != 0;
}

float PseudoOperation::getFloatParam(int i) const
{
    if (inputType(i) == OperandType::FLOAT16)
        return DlSystem::HalfToFloat(Load<uint16_t>(getParamMemory(i)));
    REQUIRE(inputType(i) == OperandType::FLOAT32);
    return Load<float>(getParamMemory(i));
}

size_t PseudoOperation::getAxisParam(int i) const
{
    const int64_t axis = getIntParam(i);
    const auto rank = static_cast<int64_t>(inputShape(0).size());
    // For rank 4, axes -4 to 3 pass, and -1 becomes 3. A rank of 0 leaves no valid axis.
    REQUIRE(axis >= -rank && axis < rank);
    return static_cast<size_t>(axis < 0 ? axis + rank : axis);
}

std::vector<int32_t> PseudoOperation::getShapeParam(int i) const
{
    REQUIRE(inputShape(i).size() == 1);
    return getIntTensorParam(i).values;
}

IntTensorParam PseudoOperation::getIntTensorParam(int i) const
{
    REQUIRE(inputType(i) == OperandType::TENSOR_INT32);
    const uint8_t* data = getParamMemory(i);
    // Must come before the allocation: it bounds the element count that sizes both the vector and
    // the copy.
    REQUIRE(inputOperand(i).HasUsableShape());
    IntTensorParam param{std::vector<int32_t>(DlSystem::DimSize(inputShape(i))), inputShape(i)};
    std::memcpy(param.values.data(), data, param.values.size() * sizeof(int32_t));
    return param;
}

SpanPtr PseudoOperation::getTensorParam(int i, bool dummy, Permute permute) const
{
    const PseudoOperand& operand = inputOperand(i);
    const std::optional<Dims> dims = PermuteDims(permute, operand.Shape());
    if (!IsWeightTensor(operand) || !dims)
        return nullptr;
    // A dummy span carries only the permuted shape, so support can be judged without copying
    // weights.
    return dummy ? std::make_shared<DummySpan>(*dims) : permute_tensor_data(permute, operand, *dims);
}

PaddingParams PseudoOperation::getPaddingParams(int inputIndex, int paramIndex, int strideY, int strideX, int filterY,
                                                int filterX, bool explicitPadding) const
{
    constexpr auto kOk = PaddingParams::ErrorCode::NO_ERROR;
    REQUIRE(strideY >= 1 && strideX >= 1 && filterY >= 1 && filterX >= 1);
    // The upper bound also keeps the 64-bit sums in SamePaddingBefore far from overflow.
    REQUIRE(std::max({strideY, strideX, filterY, filterX}) <= kMaxWindowParam);

    if (explicitPadding) {
        const int32_t left = getIntParam(paramIndex);
        const int32_t right = getIntParam(paramIndex + 1);
        const int32_t top = getIntParam(paramIndex + 2);
        const int32_t bottom = getIntParam(paramIndex + 3);
        // The result has one value per axis, so unequal sides can't be expressed. They return the
        // default INVALID result instead of throwing, which leaves the caller to decide. The
        // parameters come as left, right, top, bottom, but the result holds top before left.
        if (left != right || top != bottom || std::min(left, top) < 0 || std::max(left, top) > kMaxWindowParam)
            return {};
        return {kOk, PaddingSizeStrategy::ExplicitFloor, top, left};
    }
    switch (getIntParam(paramIndex)) {
    case kPaddingNone: return {kOk, PaddingSizeStrategy::ExplicitFloor, 0, 0};
    case kPaddingValid: return {kOk, PaddingSizeStrategy::Valid, 0, 0};
    case kPaddingSame: {
        // Height is read from axis 1 and width from axis 2, so the input must still be in NHWC
        // order when this is called.
        const Dims& nhwc = inputShape(inputIndex, 4);
        return {kOk, PaddingSizeStrategy::Same, SamePaddingBefore(nhwc[1], strideY, filterY),
                SamePaddingBefore(nhwc[2], strideX, filterX)};
    }
    default: return {};
    }
}

template <typename T>
void PseudoOperation::replaceArg(int i, T value)
{
    if (i >= inputCount())
        m_Inputs.resize(static_cast<size_t>(i) + 1);
    // Adds a fresh constant instead of overwriting the old operand, which other operations may
    // also read. The type follows T, so that getBoolParam or getIntParam will accept it.
    PseudoOperand& operand =
        m_Graph.AddOperand({1}, std::is_same_v<T, bool> ? OperandType::BOOL : OperandType::INT32, true);
    operand.setData(value);
    setInputId(i, operand.Id());
}

// The template's body is visible only here, so these are the types that other sources can link
// against.
template void PseudoOperation::replaceArg(int, int32_t);
template void PseudoOperation::replaceArg(int, bool);

} // namespace mvx::velto::gpu
