// The rules of the layers that move, select, repeat or resample data.
#include "core/network/ShapeLayers.h"
#include "validation/Checks.h"
#include "validation/ModelValidator.h"

#include <algorithm>

namespace DnnValidation {

using DlSystem::DimString;
using DlSystem::NativeDims;

// Away from the concatenation axis an input must match the output size for size, and along it the
// inputs must add up. With axis 2, inputs {4, 4, 8} and {4, 4, 24} need the output {4, 4, 32}.
void ModelValidator::CheckRules(const Layers::Concat& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.size() < 2)
        Refuse(kMissing, layer, ": expected at least two inputs, have ", inputs.size());
    const Dims& output = OutputDims(layer);
    // This bound has to hold before the loop, which indexes both the output and the inputs with
    // layer.axis. CheckRank then ties the rank of an input to the output's before its sizes are
    // read.
    if (layer.axis >= output.size())
        Refuse(kMismatch, layer, ": concatenation axis must be less than output rank");

    size_t combined = 0;
    for (const DlSystem::BufferInfo* input : inputs) {
        CheckRank(layer, input->name, input->dims, output.size());
        for (size_t axis = 0; axis < output.size(); ++axis) {
            if (axis != layer.axis && input->dims[axis] != output[axis])
                Refuse(kMismatch, layer, ": input ", input->name, " has size ", input->dims[axis], " along axis ", axis,
                       ", should match output dim (", output[axis], ")");
        }
        combined += input->dims[layer.axis];
    }
    if (output[layer.axis] != combined)
        Refuse(kMismatch, layer, ": size of output buffer along axis ", layer.axis, " is ", output[layer.axis],
               " but combined size of input buffers along that axis is ", combined);
}

void ModelValidator::CheckRules(const Layers::Crop& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    CheckRankEqual(layer, "input", input, "output", output);

    // The offsets belong to the last axes.
    const std::vector<size_t>& offsets = layer.offsets;
    // NativeDims takes the trailing dimensions, so leading ones such as the batch have no offset.
    // For input {1, 10, 12, 3} and offsets {2, 4, 0}, whole is {10, 12, 3}.
    const Dims whole = NativeDims(input, offsets.size());
    const Dims kept = NativeDims(output, offsets.size());
    // The loop reads whole[i] and kept[i] for each offset, so a list with more offsets than the
    // input has dimensions must be refused first. The output needs no test of its own, since its
    // rank equals the input's.
    CheckRankEqual(layer, "input", whole, "offsets", offsets);
    for (size_t i = 0; i < offsets.size(); ++i) {
        // The offset is tested first because the subtraction is unsigned and would wrap if the
        // offset were larger. With size 10 and offset 2, an extent of 8 passes and 9 is refused.
        if (offsets[i] > whole[i] || kept[i] > whole[i] - offsets[i])
            Refuse(kMismatch, layer, ": offset plus extent exceeds input size along dimension ", i);
    }
}

// The element count is what has to survive, while rank and sizes may change: {2, 6} to {3, 4}
// passes, as both hold 12 elements.
void ModelValidator::CheckRules(const Layers::Reshape& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    if (DlSystem::DimSize(input) != DlSystem::DimSize(output))
        Refuse(kMismatch, layer, ": tensor size mismatch between input ", DimString(input), " and output ",
               DimString(output));
}

void ModelValidator::CheckRules(const Layers::Permute& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    const std::vector<uint32_t>& order = layer.parms.order;
    if (output.size() != input.size())
        Refuse(kInvalid, layer, " output rank ", output.size(), " doesn't match with input rank ", input.size());
    // Together with the range and repeat tests below, this makes order a true permutation: as many
    // entries as axes, each in range and none twice, so no axis can be left out.
    if (order.size() != input.size())
        Refuse(kInvalid, layer, " order field size ", order.size(), " doesn't match with output rank ", output.size());

    std::vector<bool> taken(input.size());
    for (const uint32_t axis : order) {
        // This test must come before taken is indexed, as vector<bool> does not check its bounds.
        if (axis >= input.size())
            Refuse(kInvalid, layer, ": order value ", axis, " must be less than input dimension size ", input.size());
        // For rank 3, the order {0, 2, 2} is refused at its last entry; axis 1 would otherwise be
        // lost.
        if (taken[axis])
            Refuse(kInvalid, layer, ": order value ", axis, " occurs more than once");
        taken[axis] = true;
    }

    // The expected shape is worked out only once order is known to be a permutation of the input's
    // axes, so CalcOutputDim is not handed an axis that does not exist.
    const Dims expected = layer.parms.CalcOutputDim(input);
    if (output != expected)
        Refuse(kInvalid, layer, ": has output shape ", DimString(output), " expected ", DimString(expected));
}

// N outputs need N - 1 slice points, and the output sizes along the axis must add up to the
// input's. An input of 10 can be cut into 3, 3 and 4, for instance.
void ModelValidator::CheckRules(const Layers::Slice& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const auto rank = static_cast<int64_t>(input.size());
    // Going through int32_t makes a stored 0xFFFFFFFF count as -1, so an axis can be given from
    // the end. For rank 4 the accepted range is -4 to 3.
    const int64_t signedAxis = static_cast<int32_t>(layer.axis);
    if (signedAxis < -rank || signedAxis >= rank)
        Refuse(kMismatch, layer, ": invalid slice axis (", signedAxis, ") for ", rank, " dimensional input");
    const std::vector<int32_t>& points = layer.slice_points;
    // Adding one to the points, instead of taking one from the outputs, avoids unsigned
    // wrap-around when there are no outputs. That case is refused here too, since the left side is
    // at least 1.
    if (points.size() + 1 != layer.GetOutputCount())
        Refuse(kInvalid, layer, ": expected one fewer slice points than outputs");

    // Negative axes are moved into 0 to rank - 1 before any indexing: -1 with rank 4 becomes 3.
    const auto axis = static_cast<size_t>(signedAxis < 0 ? signedAxis + rank : signedAxis);
    size_t combined = 0;
    for (size_t i = 0; i < layer.GetOutputCount(); ++i) {
        const Dims& output = OutputDims(layer, i);
        // Equal rank is what makes output[axis] valid, because axis was checked against the
        // input's rank alone.
        CheckRankEqual(layer, "input", input, layer.GetOutputName(i), output);
        combined += output[axis];
        // The last output has no slice point behind it. Leaving here, after its size has been
        // added, keeps points[i] within the vector.
        if (i == points.size())
            break;
        // The sign is tested before the cast below, which would turn a negative point into a huge
        // size_t and report it as a mismatch instead of an invalid value.
        if (points[i] < 0)
            DlSystem::Raise(kInvalid, "Slice points cannot be negatives.");
        if (static_cast<size_t>(points[i]) >= input[axis])
            DlSystem::Raise(kMismatch, "slice point ", points[i], " falls out of input dim ", input[axis],
                            " for output name ", layer.GetOutputName(i));
    }
    if (combined != input[axis])
        Refuse(kMismatch, layer, ": output sizes do not sum to input size along slice axis");
}

void ModelValidator::CheckRules(const Layers::StridedSlice& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const DlSystem::StridedSliceParms& parms = layer.parms;
    const size_t count = parms.strides.size();
    if (parms.begin.size() != count || parms.end.size() != count)
        Refuse(kMismatch, layer, ": begin(", parms.begin.size(), "), end(", parms.end.size(), "), and strides(", count,
               ") arrays must be of same size.");
    // With this and the test above, begin, end, strides and the input dimensions can share one
    // index in the loop.
    if (count != input.size())
        Refuse(kInvalid, layer, ": size of strides(", count, ") must be equal to the rank of input(", input.size(),
               ").");

    // The values are widened to int64_t so that the input size, which is unsigned, can be compared
    // with indices that may be negative.
    for (size_t i = 0; i < count; ++i) {
        const int64_t begin = parms.begin[i];
        const int64_t end = parms.end[i];
        const int64_t stride = parms.strides[i];
        const auto size = static_cast<int64_t>(input[i]);
        // The stride must lead from begin towards end, so a slice holds at least one element.
        // Begin 1 and end 4 need a positive stride, begin 4 and end 1 a negative one.
        if (stride == 0 || (stride > 0 ? begin >= end : begin <= end))
            Refuse(kInvalid, layer, ": invalid stride for begin and end indices at position ", i, ".");
        if (begin < 0 || begin >= size)
            Refuse(kInvalid, layer, ": out-of-range begin index at position ", i, ".");
        // The end is exclusive, so it may lie one past either side. On an axis of size 5, begin 4,
        // end -1 and stride -1 run from 4 down to 0, while a forward slice may end at 5. An end of
        // -1 is taken literally and does not mean the last element; a positive stride cannot reach
        // it, as begin is at least 0.
        if (end < -1 || end > size)
            Refuse(kInvalid, layer, ": out-of-range end index at position ", i, ".");
        // An axis can be dropped from the shape only if a single element of it is selected, as
        // with begin 2, end 3 and stride 1.
        if (parms.Shrinks(i) && (stride != 1 || end != begin + 1))
            Refuse(kInvalid, layer, ": invalid shrink axis mask for given begin, end, and strides.");
    }
}

void ModelValidator::CheckRules(const Layers::Pad& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    const DlSystem::PadParms& parms = layer.parms;
    if (output.size() != input.size())
        Refuse(kMismatch, layer, ": invalid ", output.size(), " dimensional output tensor for ", input.size(),
               " dimensional input");
    // CalcOutputDim below gets one padding entry for each input dimension, which this test and the
    // rank test before it ensure.
    if (parms.paddings.size() != output.size())
        Refuse(kMismatch, layer, ": invalid ", parms.paddings.size(), " padding tensor for ", input.size(),
               " dimensional input");
    CheckCalculatedDims(layer, input, output, parms.CalcOutputDim(input));
    // The padding type is looked at last, so a layer with both a wrong shape and another padding
    // type is refused for its shape.
    if (parms.padding_type != DlSystem::PaddingType::Constant && parms.padding_type != DlSystem::PaddingType::Reflect)
        Refuse(kUnsupported, layer, " only supports constant and reflect padding.");
}

void ModelValidator::CheckRules(const Layers::Tile& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    const Dims& output = OutputDims(layer);
    const std::vector<int32_t>& multiples = layer.parms.multiples;
    // A rank 0 input with no multiples would pass the size comparison below, so the empty array
    // needs its own test.
    if (multiples.empty())
        Refuse(kInvalid, layer, ": axes array must have more than one element.");
    if (multiples.size() != input.size())
        Refuse(kMismatch, layer, ": multiples array size (", multiples.size(), ") must be equal to input rank (",
               input.size(), ")");
    // A multiple of 1 leaves its axis as it is; 0 would empty the axis and a negative count has no
    // meaning. Input {2, 3} with multiples {1, 4} gives {2, 12}.
    for (const int32_t multiple : multiples) {
        if (multiple < 1)
            Refuse(kMismatch, layer, ": invalid value ", multiple, " for input with rank ", input.size());
    }
    CheckCalculatedDims(layer, input, output, layer.parms.CalcOutputDim(input));
}

void ModelValidator::CheckRules(const Layers::Gather& layer)
{
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    // The first input is the data and the second decides, with the axis, what shape is gathered
    // from it. The count must be exact before inputs[1] is read.
    if (inputs.size() != 2)
        Refuse(kMissingBuffer, layer, ": expected two inputs, got ", inputs.size());
    const Dims& data = inputs[0]->dims;
    // The axis is checked against the data before CalcOutputDim uses it.
    CheckAxis(layer, layer.parms.axis, data);
    CheckCalculatedDims(layer, data, OutputDims(layer), layer.parms.CalcOutputDim(data, inputs[1]->dims));
}

void ModelValidator::CheckRules(const Layers::ChannelShuffle& layer)
{
    const Dims& input = CheckShapeKept(layer);
    // This also guarantees that input.back(), the channel count, exists.
    CheckMinimumRank(layer, "input", input, 3);
    const size_t groups = layer.parms.groups;
    // Zero must be refused before the remainder is taken, since dividing by it is undefined. With
    // 12 channels, 3 groups pass and 5 are refused.
    if (groups == 0)
        Refuse(kInvalid, layer, " groups cannot be 0");
    if (input.back() % groups != 0)
        Refuse(kInvalid, layer, " channels ", input.back(), " not divisible by groups ", groups);
}

void ModelValidator::CheckRules(const Layers::PixelShuffle& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    CheckImageRanks(layer, input, OutputDims(layer));
    // The factor is squared in 64 bits, where the square of a 32-bit value cannot overflow.
    const uint64_t factor = layer.upscale_factor;
    if (factor == 0)
        Refuse(kInvalid, layer, ": upscale factor could not be 0");
    // Each block of factor by factor output pixels is filled from that many channels. A depth of
    // 12 suits factor 2, as 12 % 4 is 0, but not factor 3, as 12 % 9 is 3.
    if (input.back() % (factor * factor) != 0)
        Refuse(kInvalid, layer, ": input depth should be evenly divisible by upscale^2");
}

// This rule can write to the network: it registers a second input that has no buffer info yet,
// giving it the dimensions of the first.
void ModelValidator::CheckRules(const Layers::Upsample& layer)
{
    // The positions need not come from a layer seen so far; they then have the shape of the data.
    if (layer.GetInputCount() >= 2 && !m_Network.GetBufferInfo(layer.GetInputName(1).c_str()))
        m_Network.AppendBufferInfo({layer.GetInputName(1), RetrieveInput(layer, layer.GetInputName(0)).dims});

    // The lookup must follow the registration above, so that the positions are already known when
    // the inputs are gathered.
    const InputInfos inputs = CheckAndRetrieveInputInfos(layer);
    if (inputs.empty())
        Refuse(kInvalid, layer, ": requires at least one input");
    const Dims& input = inputs[0]->dims;
    const Dims& output = OutputDims(layer);
    CheckImageRanks(layer, input, output);
    CheckDepthsEqual(layer, "input", input, "output", output);

    const DlSystem::PoolingParms& parms = layer.parms;
    // Size, stride and padding each have to be the same in x and y.
    if (parms.size_x != parms.size_y || parms.stride_x != parms.stride_y || parms.pad_x != parms.pad_y)
        Refuse(kUnsupported, layer, ": rectangular upsample not supported");
    // In sparse mode a second input is optional and its shape is not compared. Otherwise it is
    // required and must match the data in every dimension.
    if (!layer.GetSparseMode()) {
        if (inputs.size() != 2)
            Refuse(kInvalid, layer, ": requres exactly two inputs");
        CheckDimsEqual(layer, "input", input, "positions", inputs[1]->dims);
    }
    if (parms.padding_size_strategy == DlSystem::PaddingSizeStrategy::Asymmetric)
        Refuse(kInvalid, layer, ": upsample does not support asymmetric padding");
}

void ModelValidator::CheckRules(const Layers::Scaling& layer)
{
    const Dims& input = CheckAndRetrieveInputDim(layer);
    // Three dimensions are needed so that image[0] and image[1] below exist.
    CheckMinimumRank(layer, "input", input, 3);
    const Dims image = NativeDims(input, 3);
    // Only nearest-neighbour resizing has this lower limit. An input of {1, 1, 8, 3} gives the
    // image {1, 8, 3}, whose smaller side is 1, and is refused in that mode alone.
    if (layer.parms.resize_mode == DlSystem::ResizeMode::NearestNeighbor && std::min(image[0], image[1]) < 2)
        Refuse(kInvalid, layer, ": input width and height must be greater than or equal 2");

    const Dims& output = OutputDims(layer);
    CheckImageRanks(layer, input, output);
    CheckDepthsEqual(layer, "input", input, "output", output);
}

void ModelValidator::CheckRules(const Layers::SubtractMean& layer)
{
    const Dims& input = CheckShapeKept(layer);
    const Dims& mean = RequireSpan(layer, "mean data", layer.mean_data).extent();
    // The mean may have fewer dimensions than the input but not more. It is compared with the
    // trailing ones, so a mean of {224, 224, 3} serves an input of {8, 224, 224, 3} whatever the
    // batch size.
    CheckMinimumRank(layer, "input", input, mean.size());
    CheckDimsEqual(layer, "input", NativeDims(input, mean.size()), "mean data", mean);
}

void ModelValidator::CheckRules(const Layers::Scale& layer)
{
    if (layer.GetInputCount() == 0)
        Refuse(kInvalid, layer, ": requires at least one input");
    const Dims& input = RetrieveInput(layer, layer.GetInputName(0)).dims;

    // A second input stands for both the weights and num_axes.
    const bool scalesAreInput = layer.GetInputCount() >= 2;
    // Stored weights are demanded only when there is no second input.
    const Dims& scales = scalesAreInput ? RetrieveInput(layer, layer.GetInputName(1)).dims
                                        : RequireSpan(layer, "weights", layer.weights).extent();
    CheckLayerDimsEqual(layer, input, OutputDims(layer));

    const auto rank = static_cast<int64_t>(input.size());
    const auto scalesRank = static_cast<int64_t>(scales.size());
    // Both casts go through int32_t so that a negative number kept in an unsigned field shows up
    // as negative and is refused below. Neither value may count from the end here.
    const int64_t axis = static_cast<int32_t>(layer.axis);
    const int64_t axisCount = scalesAreInput ? scalesRank : static_cast<int32_t>(layer.num_axes);
    if (axis < 0)
        Refuse(kInvalid, layer, ": axis ", axis, " needs to be greater than or equal to 0.");
    if (axisCount < 1)
        Refuse(kInvalid, layer, ": num_axes ", axisCount, " needs to be greater than 0.");
    if (axis >= rank)
        Refuse(kInvalid, layer, ": cannot access axis ", axis, " with input rank ", rank, ".");
    // The scaled axes must lie within the input. For rank 4, axis 1 with three axes ends exactly
    // at 4 and passes; axis 2 with three would reach 5. The sum is formed in 64 bits and cannot
    // overflow.
    if (axis + axisCount > rank)
        Refuse(kInvalid, layer, ": cannot access axis ", axis, " with num_axes ", axisCount, " with input rank ", rank,
               ".");
    // This can fail only for stored weights, because a second input sets axisCount to its own
    // rank.
    if (axisCount != scalesRank)
        Refuse(kInvalid, layer, ": scales dim count ", scalesRank, " is invalid with num_axes ", axisCount, ".");
}

} // namespace DnnValidation
