// The operations that move or resample data.
#include "accelerator/translation/Builder.h"

#include <algorithm>
#include <numeric>

namespace mvx::velto::gpu {
namespace {

constexpr size_t kImageRank = 3; // any axes before height, width and channels are batch axes

// A -1 stands for what the other dimensions leave of the element count.
Dims ResolveShape(const std::vector<int32_t>& values, size_t elements)
{
    // A -1 turns into a huge size_t here, which the quotient replaces below. For 24 elements, {2,
    // -1, 4} leaves 24 / 2 / 4 = 3. A 0 elsewhere makes the open dimension 0 too, instead of
    // dividing by it. The division rounds down, so {5, -1} gives {5, 4}, which holds only 20;
    // ExpectReshaped is what compares the counts.
    Dims shape(values.begin(), values.end());
    std::optional<size_t> open;
    for (size_t i = 0; i < values.size(); ++i) {
        if (values[i] == -1)
            open = i;
        else
            elements = shape[i] == 0 ? 0 : elements / shape[i];
    }
    if (open)
        shape[*open] = elements;
    return shape;
}

// The element counts are compared only if the output operand is Representable; otherwise the
// expected shape is the only test.
void ExpectReshaped(const PseudoOperation& op, const Dims& shape)
{
    op.expectOutput(shape);
    if (op.outputOperand(0).Representable())
        REQUIRE(DimSize(shape) == DimSize(op.inputShape(0)));
}

// Takes a copy because it sorts. As many distinct values as the rank, the largest below it, can
// only be 0 to rank - 1. A negative entry has become a huge unsigned number by now and fails the
// last test.
bool IsPermutation(std::vector<uint32_t> order, size_t rank)
{
    std::sort(order.begin(), order.end());
    return order.size() == rank && std::adjacent_find(order.begin(), order.end()) == order.end() &&
           (order.empty() || order.back() < rank);
}

// True of an empty list, so callers test the length themselves.
bool AllAtLeast(const std::vector<int32_t>& values, int32_t least)
{
    return std::all_of(values.begin(), values.end(), [&](int32_t value) { return value >= least; });
}

} // namespace

OSL GraphTranslation::reshape(PseudoOperation& op, NetworkDescriptor& net)
{
    REQUIRE(op.checkStaticInput(1));
    const Dims& inputShape = op.inputShape(0);
    // The first dimension is read below, so there must be one.
    REQUIRE(!inputShape.empty());
    const Dims outputShape = ResolveShape(op.getShapeParam(1), DimSize(inputShape));
    // A reshape may not move elements across the first dimension: {2, 12} may become {2, 3, 4} but
    // not {4, 6}.
    REQUIRE(outputShape[0] == inputShape[0]);
    ExpectReshaped(op, outputShape);
    return appendOp(makeLayer<Layers::Reshape>(op, "reshape"), net, op);
}

// The axes need no reading: the output's shape has the squeezed dimensions removed already.
OSL GraphTranslation::squeeze(PseudoOperation& op, NetworkDescriptor& net)
{
    if (op.inputCount() == 2)
        REQUIRE(op.checkStaticInput(1));
    // The shape expected is the output's own, so it is the element count that ties the output to
    // the input.
    ExpectReshaped(op, op.outputShape(0));
    return appendOp(makeLayer<Layers::Reshape>(op, "squeeze"), net, op);
}

OSL GraphTranslation::transpose(PseudoOperation& op, NetworkDescriptor& net)
{
    const size_t rank = op.inputShape(0).size();
    DlSystem::PermuteParms parms;
    if (op.inputCount() < 2 || op.inputOperand(1).Omitted()) {
        parms.order.resize(rank);
        // Without an order the axes are reversed: counting from the back gives {3, 2, 1, 0} at
        // rank 4.
        std::iota(parms.order.rbegin(), parms.order.rend(), 0U);
    } else {
        REQUIRE(op.checkStaticInput(1));
        const std::vector<int32_t> order = op.getShapeParam(1);
        parms.order.assign(order.begin(), order.end());
    }
    // Must come before the order is used to work out the output's shape.
    REQUIRE(IsPermutation(parms.order, rank));
    // The identity needs no kernel. Any other order would take integers through floats, which cannot hold them all.
    if (!std::is_sorted(parms.order.begin(), parms.order.end()))
        RejectIntegerInput(op);
    op.expectOutput(parms.CalcOutputDim(op.inputShape(0)));

    auto layer = makeLayer<Layers::Permute>(op, "transpose", parms);
    DEBUG_LOG(VELTO_GPU, DEBUG1, "%s output shape %s", layer->GetName().c_str(), DimString(op.outputShape(0)).c_str());
    DEBUG_LOG(VELTO_GPU, DEBUG1, "created transpoe layer %s", layer->GetName().c_str());
    return appendOp(std::move(layer), net, op);
}

OSL GraphTranslation::pad(PseudoOperation& op, NetworkDescriptor& net)
{
    REQUIRE(op.checkStaticInput(1));
    RejectIntegerInput(op);
    const size_t rank = op.inputShape(0).size();
    const IntTensorParam paddings = op.getIntTensorParam(1);
    // One row per axis, holding the amounts before and after it. The values lie flat, so axis 1
    // has entries 2 and 3: {0, 0, 1, 2} pads it by 1 before and 2 after.
    REQUIRE(paddings.dims == Dims{rank, 2});
    REQUIRE(AllAtLeast(paddings.values, 0));

    DlSystem::PadParms parms;
    parms.padding_type = DlSystem::PaddingType::Constant;
    for (size_t axis = 0; axis < rank; ++axis)
        parms.paddings.emplace_back(paddings.values[2 * axis], paddings.values[2 * axis + 1]);
    op.expectOutput(parms.CalcOutputDim(op.inputShape(0)));
    return appendOp(makeLayer<Layers::Pad>(op, "pad", parms), net, op);
}

OSL GraphTranslation::split(PseudoOperation& op, NetworkDescriptor& net)
{
    RejectIntegerInput(op);
    REQUIRE(op.checkStaticInputs(1,2));
    const size_t axis = op.getAxisParam(1);
    const int32_t count = op.getIntParam(2);
    // A count of at least 1 also keeps the remainder and the division below from dividing by 0.
    REQUIRE(count >= 1 && count == op.outputCount());

    Dims piece = op.inputShape(0);
    REQUIRE(piece[axis] % count == 0);
    piece[axis] /= count;
    for (int k = 0; k < count; ++k)
        op.expectOutput(k, piece, op.inputType(0));

    std::vector<std::string> names;
    for (int k = 0; k < count; ++k)
        names.push_back(createName("split"));
    // One layer yields all the pieces. It goes by the first piece's name, and the list of names
    // gives its outputs in order.
    auto layer = std::make_unique<Layers::Slice>(names.front(), piece, nextId(), getInputName(op, 0), names);
    layer->axis = static_cast<uint32_t>(axis);
    // Only the inner cuts are listed, so a single piece has none. A depth of 12 split in 3 has
    // pieces of 4 and cuts at 4 and 8.
    for (int k = 1; k < count; ++k)
        layer->slice_points.push_back(static_cast<int32_t>(k * piece[axis]));
    return appendOp(std::move(layer), net, op);
}

OSL GraphTranslation::tile(PseudoOperation& op, NetworkDescriptor& net)
{
    REQUIRE(op.checkStaticInput(1));
    RejectIntegerInput(op);
    const DlSystem::TileParms parms{op.getShapeParam(1)};
    // One multiple for each axis. None may be 0, which would leave the output empty.
    REQUIRE(parms.multiples.size() == op.inputShape(0).size());
    REQUIRE(AllAtLeast(parms.multiples, 1));
    op.expectOutput(parms.CalcOutputDim(op.inputShape(0)));
    return appendOp(makeLayer<Layers::Tile>(op, "tile", parms), net, op);
}

// The axis is the last operand, after all the tensors. At rank 4 only axis 0 counts as a batch
// axis, since 0 + 3 is below 4; the test adds to the axis because rank - 3 would wrap for smaller
// ranks.
OSL GraphTranslation::concat(PseudoOperation& op, NetworkDescriptor& net)
{
    REQUIRE(op.checkStaticInput(-1));
    const int tensors = op.inputCount() - 1;
    const size_t axis = op.getAxisParam(-1);
    // Joining along a batch axis only lists the inputs' images, so it needs no integer kernel.
    if (axis + kImageRank >= op.inputShape(0).size())
        RejectIntegerInput(op);

    Dims joined = op.inputShape(0);
    for (int i = 1; i < tensors; ++i) {
        op.expectSameType({0, i});
        Dims shape = op.inputShape(i, joined.size());
        // Assigns from right to left: the total grows, then goes into this shape too, so that the
        // comparison below sees only the other axes. {1, 4, 4, 3} and {1, 4, 4, 5} on axis 3 both
        // read {1, 4, 4, 8}.
        shape[axis] = joined[axis] += shape[axis];
        Require(shape == joined, "inputs differ only along the axis");
    }
    op.expectOutput(joined);

    // The record takes a negative axis as it is, for the validator to refuse; but an executor has no validator.
    const int32_t givenAxis = op.getIntParam(-1);
    REQUIRE(givenAxis >= 0 || m_SupportCheck);
    const std::string name = createName("concat");
    return appendOp(std::make_unique<Layers::Concat>(name, op.outputShape(0), nextId(), getInputNames(op, tensors),
                                                     name, static_cast<size_t>(givenAxis)),
                    net, op);
}

OSL GraphTranslation::resize(PseudoOperation& op, NetworkDescriptor& net)
{
    // The fourth operand is optional, but if present it must be false.
    REQUIRE(op.inputCount() <= 3 || !op.getBoolParam(3));
    REQUIRE(op.checkStaticInputs(1,2));
    const bool alignCorners = op.inputCount() > 4 && op.getBoolParam(4);
    const bool halfPixelCenters = op.inputCount() > 5 && op.getBoolParam(5);
    // Either flag counts as false when its operand is absent.
    REQUIRE(!alignCorners && !halfPixelCenters);
    RejectIntegerInput(op);

    const Dims& input = op.inputShape(0, 4);
    // The operands give width before height, while the shapes have height first.
    const int32_t width = op.getIntParam(1);
    const int32_t height = op.getIntParam(2);
    REQUIRE(width >= 1 && height >= 1 && input[1] >= 1 && input[2] >= 1);
    op.expectOutput({input[0], static_cast<size_t>(height), static_cast<size_t>(width), input[3]});

    DlSystem::ScalingParms parms;
    parms.resize_mode = DlSystem::ResizeMode::Bilinear;
    // The scale is output over input, so 50 rows made into 75 give 1.5. The input's sides were
    // required to be at least 1, as they divide here.
    parms.scale_h = static_cast<float>(height) / static_cast<float>(input[1]);
    parms.scale_w = static_cast<float>(width) / static_cast<float>(input[2]);
    return appendOp(makeLayer<Layers::Scaling>(op, "resise_bilinear", parms), net, op);
}

} // namespace mvx::velto::gpu
