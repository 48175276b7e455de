// One time step of an LSTM cell with all four gates and no peepholes.
//
// The host gives each gate's tensor on its own, in the order input, forget, cell, output. The record takes each kind as
// one tensor, its matrices transposed, in the order input, forget, output, cell.
#include "accelerator/translation/Builder.h"

namespace mvx::velto::gpu {
namespace {

// Where a kind has one tensor per gate, the constant is its first position: the recurrent weights
// are inputs 5 to 8 and the normalisation weights 23 to 26. Input 20, the activation code, has no
// name here and is read by its number.
enum LstmInput : int {
    kData = 0,
    kInputWeights = 1,     // one per gate
    kRecurrentWeights = 5, // one per gate
    kPeepholeWeights = 9,  // three
    kBiases = 12,          // one per gate
    kProjectionWeights = 16,
    kProjectionBias = 17,
    kOutputStateIn = 18,
    kCellStateIn = 19,
    kCellClip = 21,
    kProjectionClip = 22,
    kNormWeights = 23, // one per gate
};

enum LstmOutput : int { kScratch, kOutputStateOut, kCellStateOut, kOutput };

constexpr int kGates = 4;
constexpr int kPeepholes = 3;
constexpr float kEpsilon = 1e-8F;

// Refuses with a condition that names the input by its number.
void RequireOfInput(bool holds, const char* before, int input, const char* after)
{
    // The text is put together only on failure; for input 3, RequireStatic refuses with
    // "op.checkStaticInput(3)".
    if (!holds)
        Refuse((before + std::to_string(input) + after).c_str(), "lstm");
}

bool Present(const PseudoOperation& op, int input)
{
    // An optional input can be missing in two ways, as a null tensor or as an omitted operand, and
    // both count as absent.
    return !check_tensor_null(op.inputOperand(input)) && !op.inputOperand(input).Omitted();
}

void RequireStatic(const PseudoOperation& op, int input)
{
    RequireOfInput(op.checkStaticInput(input), "op.checkStaticInput(", input, ")");
}

void RequirePresent(const PseudoOperation& op, int input)
{
    RequireOfInput(Present(op, input), "!check_tensor_null(op.inputOperand(", input, "))");
}

void RequireLayout(const PseudoOperation& op, int input, const Dims& shape)
{
    RequireOfInput(op.inputShape(input) == shape, "input ", input, " has the shape that the cell's sizes give");
    RequireOfInput(op.inputType(input) == op.inputType(kData), "op.inputType(", input, ") == op.inputType(0)");
}

void RequireWeights(const PseudoOperation& op, int input, const Dims& shape)
{
    RequireStatic(op, input);
    RequirePresent(op, input);
    RequireLayout(op, input, shape);
    RequireOfInput(IsWeightTensor(op.inputOperand(input)), "input ", input, " is a float tensor");
}

// The four tensors from input `first` on, each of the given shape, as the record takes them.
SpanPtr JoinGates(const PseudoOperation& op, int first, const Dims& shape, bool dummy)
{
    // The four checks run before the dummy is returned, so the support check refuses the same
    // shapes and types as the executor build.
    for (int i = first; i < first + kGates; ++i)
        RequireWeights(op, i, shape);
    const PseudoOperand* input = &op.inputOperand(first);
    const PseudoOperand* forget = &op.inputOperand(first + 1);
    const PseudoOperand* cell = &op.inputOperand(first + 2);
    const PseudoOperand* output = &op.inputOperand(first + 3);

    const size_t units = shape[0];
    const bool matrices = shape.size() == 2;
    // With 3 units and 5 input values, four matrices of {3, 5} join into {5, 12}: transposing puts
    // the units last, where the gates lie side by side. Four vectors of {3} join into {12}.
    const Dims dims = matrices ? Dims{shape[1], kGates * units} : Dims{kGates * units};
    if (dummy)
        return std::make_shared<DummySpan>(dims);
    return matrices ? concatenate_and_transpose_4(dims, input, forget, output, cell)
                    : concatenate_4(units, input, forget, output, cell);
}

SpanPtr OptionalWeights(const PseudoOperation& op, int input, const Dims& shape, bool dummy, Permute permute)
{
    // Null stands for absent. A tensor that is present but has the wrong shape or type refuses
    // instead of being passed over.
    if (!Present(op, input))
        return nullptr;
    RequireWeights(op, input, shape);
    return op.getTensorParam(input, dummy, permute);
}

bool HasNormalization(const PseudoOperation& op)
{
    // One present tensor is enough for true, and lstm then demands all four, so an incomplete set
    // refuses. An input list that ends before input 23 gives false.
    for (int i = kNormWeights; i < op.inputCount(); ++i)
        if (Present(op, i))
            return true;
    return false;
}

void LogInputs(const PseudoOperation& op)
{
    DEBUG_LOG(VELTO_GPU, DEBUG1, "LSTM number of operands %d", op.inputCount());
    for (int i = 0; i < op.inputCount(); ++i)
        DEBUG_LOG(VELTO_GPU, DEBUG1, "LSTM: input %d id %u type %u shape %s static %d", i, op.inputId(i),
                  DlSystem::ToCode(op.inputType(i)), DimString(op.inputShape(i)).c_str(), op.checkStaticInput(i));
}

} // namespace

OSL GraphTranslation::lstm(PseudoOperation& op, NetworkDescriptor& net)
{
    LogInputs(op);
    // The cell's sizes come from the data and the two incoming states, and the weights, biases and
    // outputs are checked against them. The batch size is taken from the data alone, so that of
    // the states is compared further down.
    const size_t batch = op.inputShape(kData, 2)[0];
    const size_t inputSize = op.inputShape(kData, 2)[1];
    const size_t units = op.inputShape(kCellStateIn, 2)[1];
    const size_t outputSize = op.inputShape(kOutputStateIn, 2)[1];
    const Dims cellShape = {batch, units};
    const Dims outputShape = {batch, outputSize};

    const SpanPtr xWeights = JoinGates(op, kInputWeights, {units, inputSize}, m_SupportCheck);
    const SpanPtr hWeights = JoinGates(op, kRecurrentWeights, {units, outputSize}, m_SupportCheck);
    // The record is built without peephole weights, so one that is present has to refuse; ignoring
    // it would change the results.
    for (int i = kPeepholeWeights; i < kPeepholeWeights + kPeepholes; ++i)
        RequireOfInput(!Present(op, i), "check_tensor_null(op.inputOperand(", i, "))");
    RequirePresent(op, kBiases);
    REQUIRE(op.checkStaticInputs(12,15));
    const SpanPtr bias = JoinGates(op, kBiases, {units}, m_SupportCheck);

    const SpanPtr projection =
        OptionalWeights(op, kProjectionWeights, {outputSize, units}, m_SupportCheck, Permute::Transpose2D);
    const SpanPtr projectionBias = OptionalWeights(op, kProjectionBias, {outputSize}, m_SupportCheck, Permute::None);
    // Without a projection the output is as wide as the cell, so the two sizes must agree and a
    // projection bias has nothing to go with. With 8 units and an output size of 4, weights of {4,
    // 8} are needed.
    REQUIRE(projection || (!projectionBias && outputSize == units));

    REQUIRE(op.getIntParam(20) == 4); // the activation is tanh
    const float cellClip = op.getFloatParam(kCellClip);
    const float projectionClip = op.getFloatParam(kProjectionClip);
    // Zero passes. A negative clip refuses, and so does NaN, since NaN >= 0 is false.
    REQUIRE(cellClip >= 0 && projectionClip >= 0);

    SpanPtr normalization;
    if (HasNormalization(op)) {
        REQUIRE(op.checkStaticInputs(23,26));
        normalization = JoinGates(op, kNormWeights, {units}, m_SupportCheck);
    }

    // The widths were read from these same shapes, so what is new here is the batch size and the
    // type.
    RequireLayout(op, kCellStateIn, cellShape);
    RequireLayout(op, kOutputStateIn, outputShape);
    const OperandType type = op.inputType(kData);
    op.expectOutput(kScratch, {batch, kGates * units}, type);
    op.expectOutput(kOutputStateOut, outputShape, type);
    op.expectOutput(kCellStateOut, cellShape, type);
    op.expectOutput(kOutput, outputShape, type);

    const std::string name = createName("LSTM");
    std::vector<std::string> outputs = {name + ".output", name + ".cell_state", name + ".output_state"};
    // The record's order differs from the host's: this is {3, 2, 1}, with 0 added at the end if
    // there is a scratch output. Names and mapping must grow together, because appendOp refuses a
    // mapping whose size is not the record's output count.
    std::vector<int> mapping = {kOutput, kCellStateOut, kOutputStateOut};
    if (!check_tensor_null(op.outputOperand(kScratch))) {
        outputs.push_back(name + ".scratch");
        mapping.push_back(kScratch);
    }
    const std::string x = getInputName(op, kData);
    const std::string c0 = getInputName(op, kCellStateIn);
    const std::string h0 = getInputName(op, kOutputStateIn);

    // The record derives the shapes of its other outputs from that of the first.
    auto layer = std::make_unique<Layers::LSTM>(
        name, outputShape, nextId(), Layers::Names{x, c0, h0}, outputs, xWeights, bias, hWeights,
        /*xStaticGatesWeights=*/nullptr, x, /*sequenceContInputName=*/"", /*xStaticInputName=*/"", c0, h0,
        /*cGatesWeights=*/nullptr, cellClip, projection, projectionBias, projectionClip, normalization, kEpsilon,
        /*backward=*/false, /*resetStateAtT0=*/false);
    DEBUG_LOG(VELTO_GPU, DEBUG1, "about to append fuly constructed lstm layer");
    return appendOp(std::move(layer), net, op, mapping);
}

} // namespace mvx::velto::gpu
