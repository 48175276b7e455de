// Pooling, the normalisations, and the operations that select values.
#include "accelerator/translation/Builder.h"

#include <cmath>

namespace mvx::velto::gpu {
namespace {

using DlSystem::ArgReductionOpType;

constexpr const char* kLastAxisCondition = "axis == outputShape.size()-1 || axis == -1";

bool IsLastAxis(const PseudoOperation& op, int axisIndex)
{
    // Accepts -1 and the rank minus one, so 3 for a rank of 4; other negative axes fail. The rank
    // is made signed before the subtraction, so an empty shape gives -1 instead of wrapping round.
    const int64_t axis = op.getIntParam(axisIndex);
    return axis == -1 || axis == static_cast<int64_t>(op.inputShape(0).size()) - 1;
}

} // namespace

OSL GraphTranslation::pooling(PseudoOperation& op, NetworkDescriptor& net, DlSystem::PoolingType type)
{
    // The two forms differ in where the parameters begin. With 10 or more inputs, the paddings are
    // inputs 1 to 4, the strides start at 5, the activation is input 9 and the flag input 10.
    // Otherwise input 1 is the padding scheme, the strides start at 2, the activation is input 6
    // and the flag input 7.
    const bool explicitPadding = op.inputCount() > 9;
    const int paramStart = explicitPadding ? 5 : 2;
    REQUIRE(op.checkStaticInputs(1, -1));
    // The flag may be left out: with 10 inputs, 10 < 5 + 6 holds and nothing is read. When given
    // it must be false, since the depth is taken below from the last of four dimensions.
    REQUIRE(op.inputCount() < paramStart + 6 || !op.getBoolParam(paramStart+5));
    RejectIntegerInput(op);

    DlSystem::PoolingParms parms;
    parms.type = type;
    parms.stride_x = op.getIntParam(paramStart);
    parms.stride_y = op.getIntParam(paramStart + 1);
    parms.size_x = op.getIntParam(paramStart + 2);
    parms.size_y = op.getIntParam(paramStart + 3);

    // This call takes the y values before the x values, the reverse of the host's order. A swap
    // would go unnoticed with square windows and equal strides.
    const PaddingParams padParams =
        op.getPaddingParams(0, 1, parms.stride_y, parms.stride_x, parms.size_y, parms.size_x, explicitPadding);
    REQUIRE(padParams.errorCode == ErrorCode::NO_ERROR);
    // A window that lies wholly in the padding has no value.
    REQUIRE(padParams.padX < parms.size_x && padParams.padY < parms.size_y);
    parms.padding_size_strategy = padParams.strategy;
    parms.pad_x = -padParams.padX;
    parms.pad_y = -padParams.padY;
    // Needs the strides, window and padding set above, and has to precede makeLayer, which reads
    // outputShape(0).
    op.expectOutput(WindowOutputShape(op, parms, op.inputShape(0, 4)[3]));

    DEBUG_LOG(VELTO_GPU, DEBUG1, "Pooling input id %u, shape %s", op.inputId(0), DimString(op.inputShape(0)).c_str());
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Pooling output dim %s", DimString(op.outputShape(0)).c_str());
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Pooling padding %d %d", padParams.padY, padParams.padX);
    return appendActivated(makeLayer<Layers::Pooling>(op, "pool", parms), net, op, paramStart + 4);
}

OSL GraphTranslation::softmax(PseudoOperation& op, NetworkDescriptor& net)
{
    REQUIRE(op.checkStaticInput(1));
    const float beta = op.getFloatParam(1);
    // The record is given no beta, so a value other than exactly 1 cannot be carried over and
    // refuses.
    REQUIRE(beta == 1.0);
    if (op.inputCount() >= 3) {
        REQUIRE(op.checkStaticInput(2));
        Require(IsLastAxis(op, 2), "axis == -1 || axis == outputShape.size()-1");
    }
    RejectIntegerInput(op);
    op.expectOutput(op.inputShape(0));
    return appendOp(makeLayer<Layers::SoftMax>(op, "softmax"), net, op);
}

OSL GraphTranslation::l2norm(PseudoOperation& op, NetworkDescriptor& net)
{
    if (op.inputCount() >= 2) {
        REQUIRE(op.checkStaticInput(1));
        Require(IsLastAxis(op, 1), kLastAxisCondition);
    }
    RejectIntegerInput(op);
    op.expectOutput(op.inputShape(0));
    return appendOp(makeLayer<Layers::L2Norm>(op, "l2norm"), net, op);
}

OSL GraphTranslation::lrn(PseudoOperation& op, NetworkDescriptor& net)
{
    REQUIRE(op.checkStaticInputs(1,4));
    if (op.inputCount() >= 6) {
        REQUIRE(op.checkStaticInput(5));
        Require(IsLastAxis(op, 5), kLastAxisCondition);
    }
    RejectIntegerInput(op);
    op.expectOutput(op.inputShape(0));
    const int32_t radius = op.getIntParam(1);
    // The range is checked before the size is made unsigned: a radius of -1 would give a size of
    // -1, which wraps to 4294967295. The upper bound keeps 2 * radius within kMaxWindowParam. A
    // radius of 2 gives a size of 5.
    REQUIRE(radius >= 0 && radius <= kMaxWindowParam / 2);

    auto layer = makeLayer<Layers::CMRN>(op, "lrn");
    layer->size = static_cast<uint32_t>(2 * radius + 1);
    layer->k = op.getFloatParam(2);
    layer->alpha = op.getFloatParam(3);
    layer->beta = op.getFloatParam(4);
    DEBUG_LOG(VELTO_GPU, DEBUG1, "Creating LRN layer with size %u, k %f, alpha %f, beta %f", layer->size, layer->k,
              layer->alpha, layer->beta);
    return appendOp(std::move(layer), net, op);
}

OSL GraphTranslation::argReduction(PseudoOperation& op, NetworkDescriptor& net, const char* prefix,
                                   ArgReductionOpType opType)
{
    RejectIntegerInput(op, prefix);
    const DlSystem::ArgMaxParms parms(op.getAxisParam(1), opType, false);
    // The indices are int32 whatever the input's type. Their shape comes from the same `parms`
    // that the record gets, so the two agree.
    op.expectOutput(0, parms.CalcOutputDim(op.inputShape(0)), OperandType::TENSOR_INT32);
    return appendOp(makeLayer<Layers::ArgMax>(op, prefix, parms), net, op);
}

OSL GraphTranslation::argmax(PseudoOperation& op, NetworkDescriptor& net)
{
    return argReduction(op, net, "argmax", ArgReductionOpType::ArgMax);
}

OSL GraphTranslation::argmin(PseudoOperation& op, NetworkDescriptor& net)
{
    return argReduction(op, net, "argmin", ArgReductionOpType::ArgMin);
}

OSL GraphTranslation::topk(PseudoOperation& op, NetworkDescriptor& net)
{
    const Dims& input = op.inputShape(0);
    const int32_t k = op.getIntParam(1);
    // The test for an empty shape comes first because back() on an empty container is undefined.
    // For an input of {2, 10}, k may be 1 to 10.
    REQUIRE(!input.empty() && k >= 1 && static_cast<size_t>(k) <= input.back());
    const DlSystem::TopkParms parms{static_cast<uint32_t>(k)};
    const Dims output = parms.CalcOutputDim(input);
    op.expectOutput(output);
    op.expectOutput(1, output, OperandType::TENSOR_INT32);

    // The first such layer's outputs go by plain names; later ones are told apart by the layer's number.
    const uint64_t number = m_NameCounters["topk"];
    // The counter is only read here; createName advances it below, so the read has to come first.
    // Layer topk0 gets topk_value and topk_index, layer topk1 gets topk_value1 and topk_index1.
    const std::string suffix = number == 0 ? "" : std::to_string(number);
    const Layers::Names outputs{"topk_value" + suffix, "topk_index" + suffix};
    return appendOp(
        std::make_unique<Layers::Topk>(createName("topk"), output, nextId(), getInputName(op, 0), outputs, parms), net,
        op);
}

OSL GraphTranslation::roialign(PseudoOperation& op, NetworkDescriptor& net)
{
    constexpr size_t kCoordinates = 4;
    REQUIRE(!op.getBoolParam(9));
    // Stops constant tensors of type TENSOR_INT32, batch indices at input 2 among them, so the
    // constant branch further down is reached only with other types.
    for (int idx = 0; idx < op.inputCount(); ++idx)
        REQUIRE(!(op.checkStaticInput(idx) && (op.inputType(idx) == OperandType::TENSOR_INT32)));
    RejectIntegerInput(op);
    op.expectSameType({0, 1});

    const int32_t height = op.getIntParam(3);
    const int32_t width = op.getIntParam(4);
    // Checked while still signed, as a negative value would become huge as size_t.
    REQUIRE(height >= 1 && width >= 1);
    DlSystem::RoiAlignParms parms;
    parms.pooled_h = static_cast<size_t>(height);
    parms.pooled_w = static_cast<size_t>(width);
    parms.spatial_scale_y = op.getFloatParam(5);
    parms.spatial_scale_x = op.getFloatParam(6);
    parms.sampling_ratio_y = op.getIntParam(7);
    parms.sampling_ratio_x = op.getIntParam(8);
    for (const float ratio : {parms.spatial_scale_y, parms.spatial_scale_x})
        REQUIRE(std::isfinite(ratio) && ratio > 0);
    for (const int32_t samples : {parms.sampling_ratio_y, parms.sampling_ratio_x})
        REQUIRE(samples >= 0 && samples <= kMaxWindowParam);

    const size_t regions = DimSize(op.inputShape(2));
    // Only elements are counted: 10 regions need 40 box values, four each, in whatever shape they
    // come.
    REQUIRE(DimSize(op.inputShape(1)) == regions * kCoordinates);
    op.expectOutput({regions, parms.pooled_h, parms.pooled_w, op.inputShape(0, 4)[3]});

    const std::string name = createName("roi");
    const std::string batchName = createName("roishape");
    if (op.checkStaticInput(2)) {
        const std::string constantName = createName("batchShape");
        SpanPtr batchShape = op.getTensorParam(2, m_SupportCheck, Permute::None);
        REQUIRE(batchShape.get() != nullptr);
        // Must come before getInputNames, which would otherwise find no name for input 2. It also
        // ties the operation's output to the constant for the moment; the appendOp below puts the
        // name of the region record in its place.
        appendConst(constantName, std::move(batchShape), net, op, 2);
    }
    return appendOp(std::make_unique<Layers::RoiAlign>(name, op.outputShape(0), nextId(), getInputNames(op, 3), name,
                                                       batchName, parms, false, DlSystem::ImplodeBatchParms()),
                    net, op);
}

OSL GraphTranslation::heatmapMaxKeypoint(PseudoOperation& op, NetworkDescriptor& net)
{
    // The flag must be constant before its value is read, and a true one refuses.
    REQUIRE(op.checkStaticInput(2));
    REQUIRE(!op.getBoolParam(2));
    const std::string name = createName("heatmapMaxKeypoint");
    return appendOp(std::make_unique<Layers::HeatmapMaxKeypoint>(name, op.outputShape(0), nextId(), getInputName(op, 0),
                                                                 getInputName(op, 1), name, false),
                    net, op);
}

} // namespace mvx::velto::gpu
