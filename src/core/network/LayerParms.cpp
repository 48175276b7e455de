/*
 * Derives output shapes from input shapes and the current parameter values. Some methods copy the
 * input and change certain axes; those that can change the rank mostly build the result axis by
 * axis. Nothing is cached, so a changed parameter shows in the next call.
 */
#include "core/network/LayerParms.h"

#include "core/Error.h"
#include "core/Saturate.h"

#include <algorithm>

namespace DlSystem {

Dims PermuteParms::CalcOutputDim(const Dims& input) const
{
    Dims output;
    // Order {0, 3, 1, 2} turns {1, 7, 5, 8} into {1, 8, 7, 5}. The output's rank is the length of
    // the order, not the input's rank.
    for (const uint32_t axis : order) {
        if (axis >= input.size())
            Raise(ErrorCode::ModelParamInvalid, "The order value ", axis, " must be  less than input dimension size ",
                  input.size(), " in permute layer.");
        output.push_back(input[axis]);
    }
    return output;
}

Dims ScalingParms::CalcOutputDim(const Dims& input) const
{
    Dims output = input;
    // Below rank 3 the unsigned subtraction wraps to a huge index, which makes at() throw.
    size_t& height = output.at(output.size() - 3);
    size_t& width = output.at(output.size() - 2);
    height = SaturateCast<size_t>(scale_h * static_cast<float>(height));
    width = SaturateCast<size_t>(scale_w * static_cast<float>(width));
    return output;
}

Dims StridedSliceParms::CalcOutputDim(const Dims& input) const
{
    Dims output;
    for (size_t axis = 0; axis < input.size(); ++axis) {
        if (Shrinks(axis))
            continue;
        const int64_t stride = strides.at(axis);
        // The end is exclusive, so this steps back to the last index that may be taken. Begin 1,
        // end 8, stride 3 gives (7 - 1) / 3 + 1 = 3; begin 5, end 0, stride -2 gives (1 - 5) / -2
        // + 1 = 3.
        const int64_t last = int64_t{end.at(axis)} + (stride < 0 ? 1 : -1);
        output.push_back(stride == 0 ? 1 : static_cast<size_t>((last - begin.at(axis)) / stride + 1));
    }
    return output;
}

Dims PadParms::CalcOutputDim(const Dims& input) const
{
    Dims output = input;
    for (size_t axis = 0; axis < output.size(); ++axis) {
        const auto [before, after] = paddings.at(axis);
        output[axis] += before + after;
    }
    return output;
}

Dims ArgMaxParms::CalcOutputDim(const Dims& input) const
{
    // Up to rank 1, axis and keep_dims play no part: {9} gives {1}.
    if (input.size() <= 1)
        return Dims(input.size(), 1);
    return ReductionParms{{axis}, keep_dims}.CalcOutputDim(input);
}

Dims ReductionParms::CalcOutputDim(const Dims& input) const
{
    Dims output;
    for (size_t axis = 0; axis < input.size(); ++axis) {
        // Axes {1, 2} reduce {2, 7, 7, 8} to {2, 8}, or to {2, 1, 1, 8} with keep_dims. Repeated
        // axes change nothing.
        if (std::find(axes.begin(), axes.end(), axis) == axes.end())
            output.push_back(input[axis]);
        else if (keep_dims)
            output.push_back(1);
    }
    return output.empty() ? Dims{1} : output;
}

Dims TopkParms::CalcOutputDim(const Dims& input) const
{
    Dims output = input;
    output.at(output.size() - 1) = k;
    return output;
}

Dims TileParms::CalcOutputDim(const Dims& input) const
{
    Dims output = input;
    for (size_t axis = 0; axis < output.size(); ++axis)
        output[axis] *= static_cast<size_t>(multiples.at(axis));
    return output.empty() ? Dims{1} : output;
}

Dims ExtractGlimpseParms::CalcOutputDim(const Dims& input) const
{
    return {input.at(0), glimpse_height, glimpse_width, input.back()};
}

Dims GatherParms::CalcOutputDim(const Dims& data, const Dims& indices) const
{
    Dims output = data;
    // The indices' shape replaces the gathered axis: data {5, 8}, axis 0 and indices {2, 3} give
    // {2, 3, 8}. An axis beyond the rank leaves the data's shape.
    if (axis < data.size()) {
        const auto position = output.erase(output.begin() + static_cast<std::ptrdiff_t>(axis));
        output.insert(position, indices.begin(), indices.end());
    }
    return output;
}

} // namespace DlSystem
