// The fully connected layer, and the folding of quantised constants into the float weights that layers take.
#include "accelerator/translation/Builder.h"
#include "core/Half.h"

#include <array>
#include <cstring>

namespace mvx::velto::gpu {
namespace {

// There are only 256 values to convert, however large the tensor.
template <typename T>
std::vector<uint8_t> Dequantized(const PseudoOperand& input, int64_t zeroPoint, float scale)
{
    // The table is indexed by the raw byte, and the signedness matters just while it is filled.
    // Byte 200 is level 200 in an asymmetric tensor and -56 in a symmetric one. With zero point
    // 128 and scale 0.5, level 200 becomes (200 - 128) * 0.5 = 36. The zero point is 64 bits wide,
    // so the subtraction cannot overflow.
    const bool isSigned = input.Type() == OperandType::TENSOR_QUANT8_SYMM;
    std::array<T, 256> table;
    for (size_t byte = 0; byte < table.size(); ++byte) {
        const int level = isSigned ? static_cast<int8_t>(byte) : static_cast<int>(byte);
        table[byte] = T(static_cast<float>(level - zeroPoint) * scale);
    }

    const uint8_t* levels = input.Data();
    const size_t count = DimSize(input.Shape());
    std::vector<uint8_t> bytes(count * sizeof(T));
    // The result is a buffer of bytes whatever T is, so each element is stored with memcpy rather
    // than through a T pointer.
    for (size_t i = 0; i < count; ++i)
        std::memcpy(&bytes[i * sizeof(T)], &table[levels[i]], sizeof(T));
    return bytes;
}

} // namespace

OSL GraphTranslation::fullyConnected(PseudoOperation& op, NetworkDescriptor& net)
{
    REQUIRE(op.checkStaticInputs(1,-1));
    const SpanPtr weights = op.getTensorParam(1, m_SupportCheck, Permute::None);
    REQUIRE(weights != nullptr);
    const SpanPtr bias = op.getTensorParam(2, m_SupportCheck, Permute::None);
    REQUIRE(bias != nullptr);
    op.expectSameType({0, 1, 2});

    // The weights are {units, inputSize}, and the input is taken as flattened into rows of
    // inputSize. An input of {2, 4, 4, 3} has 96 elements, so with inputSize 48 the batch is 2. A
    // remainder means that the shapes do not fit.
    const Dims& input = op.inputShape(0);
    const size_t units = op.inputShape(1, 2)[0];
    const size_t inputSize = op.inputShape(1, 2)[1];
    REQUIRE(bias->size() == units);
    REQUIRE(DimSize(input) % inputSize == 0);
    const size_t batch = DimSize(input) / inputSize;
    // A batch of 1 may also be declared without its batch axis, as {units}.
    op.expectOutput(batch == 1 && op.outputShape(0).size() == 1 ? Dims{units} : Dims{batch, units});

    auto layer = makeLayer<Layers::FullyConnected>(op, "fully_connected", std::vector<SpanPtr>{weights}, bias);
    // An input of rank 1 has no axis 1.
    layer->SetAxis(input.size() >= 2 ? 1 : 0);
    return appendActivated(std::move(layer), net, op, 3);
}

// Makes no layer: the output becomes a constant, which its readers take like any other.
OSL GraphTranslation::dequantize(PseudoOperation& op, NetworkDescriptor&)
{
    // The output counts as static once setData has run, so this operation has to be translated
    // before those that read its output as a constant.
    REQUIRE(op.checkStaticInput(0));
    const PseudoOperand& input = op.inputOperand(0);
    PseudoOperand& output = op.outputOperand(0);
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Dequantizing from operand %u to %u, shape %s, input type %u", input.Id(), output.Id(),
              DimString(input.Shape()).c_str(), DlSystem::ToCode(input.Type()));

    IQuantizedOperand* quantizedOpd = input.QuantizedOperand();
    REQUIRE(quantizedOpd != nullptr);
    REQUIRE(input.Type() == OperandType::TENSOR_QUANT8_ASYMM || input.Type() == OperandType::TENSOR_QUANT8_SYMM);
    REQUIRE(output.Type() == OperandType::TENSOR_FLOAT32 || output.Type() == OperandType::TENSOR_FP16);
    REQUIRE(!input.Omitted() && input.HasUsableShape());
    // Values are converted one by one in their stored order, so a different output shape cannot be
    // honoured.
    REQUIRE(output.Shape() == input.Shape());

    // Stands after the type and shape checks, so that the support check refuses the same operands
    // as the real translation.
    if (m_SupportCheck) {
        // Any data makes it static, and no weights are read in this pass.
        output.setData(true);
        return OSL::SUPPORTED;
    }
    const int32_t zeroPoint = quantizedOpd->getZeroPoint();
    const float scale = quantizedOpd->getScale();
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Dequantize: zero point %d, scale %f", zeroPoint, scale);
    // The output's type, not the input's, decides the width of the elements written.
    std::vector<uint8_t> bytes = output.Type() == OperandType::TENSOR_FP16
                                     ? Dequantized<DlSystem::half>(input, zeroPoint, scale)
                                     : Dequantized<float>(input, zeroPoint, scale);
    output.setData(bytes);
    return OSL::SUPPORTED;
}

} // namespace mvx::velto::gpu
