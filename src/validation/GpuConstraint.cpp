/*
 * Decides for single layers whether the GPU runtime can take them, with one Validate overload for
 * each layer type that has a limit here. An overload reads the layer's parameters and, where
 * shapes matter, its output shapes or the input shapes that GetInputDim finds through the network.
 * Unlike the raising checks in Checks.cpp, a broken rule comes back as a Refusal report, and an
 * empty report means acceptance. The first broken rule returns at once, so later tests may rely on
 * earlier ones, and a report gives one reason.
 */
#include "validation/GpuConstraint.h"

#include <algorithm>

namespace DnnValidation {
namespace {

using DlSystem::IndexBackward;

constexpr size_t kMaxRank = 4;
// Channels are packed four to a pixel, so depths, offsets and cell counts that must start or end
// on a pixel are tested against multiples of this.
constexpr size_t kPixelChannels = 4;

// The default argument is evaluated where the helper is called, so the report carries the line of
// the rule that used it and not a line in here.
ValidationReport LimitOutputRank(const Descriptor& layer, const char* reason, unsigned line = __builtin_LINE())
{
    // Only the first output is measured. The test for an empty list guards GetOutputDim(0), and a
    // layer without output shapes passes.
    if (!layer.GetOutputDims().empty() && layer.GetOutputDim(0).size() > kMaxRank)
        return Refusal({kGpuInvalid, line}, layer, reason);
    return {};
}

ValidationReport RequireOddWindow(const Layers::ResponseNorm& layer)
{
    // A size of 0 counts as even and is refused too.
    if (layer.size % 2 == 0)
        return Refusal(kGpuInvalid, layer, ": window size must be odd");
    return {};
}

} // namespace

ValidationReport GpuConstraint::Validate(const Layers::ArgMax& layer, const NetworkDescriptor& network)
{
    if (layer.parms.op == DlSystem::ArgReductionOpType::Invalid)
        return Refusal(kGpuInvalid, layer, ": operation must be either 'argmin' or 'argmax'");
    if (layer.parms.axis >= kMaxRank)
        return Refusal(kGpuInvalid, layer, ": axis must be less than 4");

    const Dims input = GetInputDim(layer, network);
    // The rank test comes first and so guards input[0]. With {2, 8, 8, 16}, axis 3 is refused and
    // axis 0 passes; inputs of lower rank are not held to this rule.
    if (input.size() == 4 && input[0] > 1 && layer.parms.axis != 0)
        return Refusal(kGpuInvalid, layer, ": batch dimension greater than 1 only allowed for batch axis reduction");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::ChannelShuffle& layer, const NetworkDescriptor& network)
{
    // This is a minimum, so an input of rank 4 passes as well.
    if (GetInputDim(layer, network).size() < 3)
        return Refusal(kGpuInvalid, layer, ": input tensor must be 3D.");
    if (layer.parms.type != DlSystem::ChannelShuffleParms::ShuffleType::Grouped)
        return Refusal(kGpuInvalid, layer, ": Undefined ShuffleType.");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::CMRN& layer, const NetworkDescriptor& /*network*/)
{
    return RequireOddWindow(layer);
}

ValidationReport GpuConstraint::Validate(const Layers::Convolutional& layer, const NetworkDescriptor& network)
{
    const size_t groups = layer.parms.groups;
    const size_t inputDepth = IndexBackward(GetInputDim(layer, network), 0, 0);
    const size_t outputDepth = layer.parms.output_depth;

    // One channel per group, as with 32 groups, 32 channels in and 32 out, is exempt from the
    // pixel rule below, which it could not meet: 32 % (4 * 32) is 32. Reflect padding takes the
    // exemption away, so such a layer is then refused.
    const bool depthwise =
        inputDepth == groups && outputDepth == groups && layer.parms.padding_mode != DlSystem::PaddingType::Reflect;
    // Leaving here for 0 or 1 groups also keeps the divisors below from being zero.
    if (groups <= 1 || depthwise)
        return {};

    // The kernels split the channels between the groups pixel by pixel.
    if (inputDepth % (kPixelChannels * groups) != 0)
        return Refusal(kGpuMismatch, layer, ": input depth must be divisible by 4 * number of groups");
    // Both depths must give each group whole pixels. With 2 groups the divisor is 8: a depth of 16
    // gives each group two pixels, while 12 would leave it 6 channels, one and a half pixels.
    if (outputDepth % (kPixelChannels * groups) != 0)
        return Refusal(kGpuMismatch, layer, ": output depth must be divisible by 4 * number of groups");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::Crop& layer, const NetworkDescriptor& /*network*/)
{
    ValidationReport report = LimitOutputRank(layer, ": GPU runtime only supports crop on inputs of rank 4 or less");
    // A failed rank test keeps its own reason. The last offset is that of the depth, so {0, 8, 8,
    // 4} starts on a pixel and {0, 8, 8, 6} inside one. A single offset is not tested.
    if (!report.Failed() && layer.offsets.size() >= 2 && layer.offsets.back() % kPixelChannels != 0)
        return Refusal(kGpuInvalid, layer, ": last offset must be multiple of four");
    return report;
}

ValidationReport GpuConstraint::Validate(const Layers::Deconvolution& layer, const NetworkDescriptor& /*network*/)
{
    const DlSystem::ConvParms& parms = layer.parms;
    // Each direction is compared with its own stride. A kernel as large as its stride passes, such
    // as size 2 with stride 2.
    if (parms.kernel_size < parms.stride || parms.GetSizeY() < parms.GetStrideY())
        return Refusal(kGpuMismatch, layer, ": filter size must be greater than stride");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::ElementwiseOp& layer, const NetworkDescriptor& /*network*/)
{
    if (layer.op == DlSystem::OpType::Divide)
        return Refusal(kGpuInvalid, layer, ": GPU does not support elementwise division");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::ElementwiseBinaryOp& layer, const NetworkDescriptor& /*network*/)
{
    return LimitOutputRank(layer, ": GPU does not support elementwise binary operations of rank higher than 4");
}

ValidationReport GpuConstraint::Validate(const Layers::ElementwiseUnaryOp& layer, const NetworkDescriptor& /*network*/)
{
    return LimitOutputRank(layer, ": GPU does not support elementwise unary operations of rank higher than 4");
}

ValidationReport GpuConstraint::Validate(const Layers::Gather& layer, const NetworkDescriptor& network)
{
    ValidationReport report = LimitOutputRank(layer, ": only rank 4 or less supported on GPU");
    // Input 1 holds the indices. Its shape is looked up only once the output rank has passed.
    if (!report.Failed() && GetInputDim(layer, network, 1).size() != 1)
        return Refusal(kGpuInvalid, layer, ": only indices tensor w/rank==1 supported on GPU");
    return report;
}

ValidationReport GpuConstraint::Validate(const Layers::LRN& layer, const NetworkDescriptor& /*network*/)
{
    return RequireOddWindow(layer);
}

ValidationReport GpuConstraint::Validate(const Layers::LSTM& layer, const NetworkDescriptor& network)
{
    // Together with the pixel size this makes 16 the divisor for a weights row. With 64 cells a
    // row has 256 entries and passes; with 6 cells it has 24, which leaves 8 and is refused.
    // Missing weights are refused with the same reason.
    constexpr size_t kGateCount = 4;

    const Dims input = GetInputDim(layer, network);
    // The rank is tested before input[0] is read, so an empty shape is refused without being
    // indexed, and the call to back() below has an element to return.
    if ((input.size() != 2 && input.size() != 3) || input[0] != 1)
        return Refusal(kGpuInvalid, layer, ": LSTM only supports batch size of 1 on GPU runtime");
    if (input.back() % kPixelChannels != 0)
        return Refusal(kGpuInvalid, layer, ": GPU LSTM implementation only supports input sizes divisible by 4");
    // A row of the weights holds the cells of all gates, and each gate must start on a pixel.
    if (!layer.x_gates_weights || layer.x_gates_weights->extent(1) % (kGateCount * kPixelChannels) != 0)
        return Refusal(kGpuInvalid, layer, ": GPU LSTM implementation only supports cell sizes divisible by 4");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::Permute& layer, const NetworkDescriptor& network)
{
    const size_t rank = GetInputDim(layer, network).size();
    if (rank < 2 || rank > kMaxRank)
        return Refusal(kGpuInvalid, layer, ": input tensor must be 4D, 3D or 2D.");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::Power& layer, const NetworkDescriptor& /*network*/)
{
    // The comparison is exact: a tiny power passes, while negative zero equals zero and is
    // refused.
    if (layer.parms.power == 0.0F)
        return Refusal(kGpuInvalid, layer, ": power must be non-zero.");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::Reduction& layer, const NetworkDescriptor& network)
{
    // The input is measured because a reduction can lower the rank: an input of rank 5 might leave
    // an output of rank 4, which LimitOutputRank would accept.
    if (GetInputDim(layer, network).size() > kMaxRank)
        return Refusal(kGpuInvalid, layer, ": reduction supports a maximum input rank of 4 on GPU.");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::RoiAlign& layer, const NetworkDescriptor& /*network*/)
{
    if (layer.GetInputCount() != 3)
        return Refusal(kGpuInvalid, layer, ": must have exactly 3 inputs.");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::StridedSlice& layer, const NetworkDescriptor& network)
{
    const size_t rank = GetInputDim(layer, network).size();
    // Looks at the last three axes: 1 to 3 for rank 4, and 0 to 1 for rank 2. Taking the smaller
    // of rank and 3 keeps the unsigned subtraction from wrapping. One axis that is not shrunk is
    // enough to accept the layer; with rank 0 the loop does not run and the layer is refused.
    for (size_t axis = rank - std::min<size_t>(rank, 3); axis < rank; ++axis) {
        if (!layer.parms.Shrinks(axis))
            return {};
    }
    return Refusal(kGpuInvalid, layer, ": gpu runtime cannot shrink all non-batch axes in strided slice");
}

ValidationReport GpuConstraint::Validate(const Layers::SubtractMean& layer, const NetworkDescriptor& network)
{
    if (GetInputDim(layer, network).size() < 3)
        return Refusal(kGpuInvalid, layer, ": input tensor must have rank 3 or greater");
    return {};
}

ValidationReport GpuConstraint::Validate(const Layers::Tile& layer, const NetworkDescriptor& /*network*/)
{
    // The output has to be measured here, since tiling can enlarge a shape.
    return LimitOutputRank(layer, ": only rank 4 or less supported on GPU");
}

} // namespace DnnValidation
