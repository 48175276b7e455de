/*
 * Builds each result from the output's side, by turning every output index into the index of the
 * input element that belongs there.
 */
#include "support/reference/Blocks.h"

namespace reference {

using test::Dims;
using test::Tensor;

Tensor Concatenate(const std::vector<Tensor>& inputs, size_t axis)
{
    Dims dims = inputs.at(0).dims;
    for (size_t i = 1; i < inputs.size(); ++i)
        dims.at(axis) += inputs[i].dims.at(axis);
    return test::Generate(dims, [&](Dims index) {
        auto input = inputs.begin();
        // Skips whole inputs until the position falls inside one: with sizes 2 and 3, position 4
        // becomes position 2 of the second.
        for (; index[axis] >= input->dims[axis]; ++input)
            index[axis] -= input->dims[axis];
        return input->At(index);
    });
}

Tensor Crop(const Tensor& input, const Dims& dims, const Dims& offsets)
{
    return test::Generate(dims, [&](Dims index) {
        for (size_t axis = 0; axis < index.size(); ++axis)
            index[axis] += offsets.at(axis);
        return input.At(index);
    });
}

Tensor Gather(const Tensor& input, const Tensor& indices, size_t axis)
{
    Dims dims = input.dims;
    dims.at(axis) = indices.values.size();
    return test::Generate(dims, [&](Dims index) {
        const double picked = indices.values[index[axis]];
        // Has to come before the cast, since converting a negative double to size_t is undefined.
        if (picked < 0 || picked >= static_cast<double>(input.dims[axis]))
            return 0.0;
        index[axis] = static_cast<size_t>(picked);
        return input.At(index);
    });
}

} // namespace reference
