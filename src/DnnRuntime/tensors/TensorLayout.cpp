/*
 * Works out, for one logical tensor, the dimensions that a single stored image or buffer holds and
 * the padded dimensions of its storage.
 */
#include "DnnRuntime/tensors/TensorLayout.h"

#include "DnnRuntime/platform/DefaultWorkDim.h"

namespace DnnRuntime {

using DlSystem::Dims;

namespace {

Dims NaturalDims(const Dims& fullDims, DataArrangement arrangement)
{
    switch (arrangement) {
    case DataArrangement::NHWC_IMAGE:
    case DataArrangement::NHWC_IMAGE_MULTIROW: return DlSystem::NativeDims(fullDims, 3);
    case DataArrangement::NHWC_IMAGE_DEGENERATE:
        // Dropping the first dimension turns {2, 5, 6, 7} into {5, 6, 7}, stored once for each of
        // the 2 entries.
        return fullDims.empty() ? Dims() : Dims(fullDims.begin() + 1, fullDims.end());
    case DataArrangement::FEATURE: return DlSystem::NativeDims(fullDims, 1);
    case DataArrangement::BUFFER:
    case DataArrangement::BTF_IMAGE: return fullDims;
    }
    return {};
}

Dims PaddedDims(const Dims& naturalDims, DataArrangement arrangement)
{
    // Empty dimensions have no last one to round up.
    if (arrangement == DataArrangement::BUFFER || naturalDims.empty())
        return naturalDims;
    // A (batch, feature) pair is a sequence of one time step.
    if (arrangement == DataArrangement::BTF_IMAGE && naturalDims.size() == 2)
        return RoundUp4Back({naturalDims[0], 1, naturalDims[1]});
    // For BTF_IMAGE, {2, 3, 10} becomes {2, 3, 12}, while the pair {2, 10} has become {2, 1, 12}
    // above.
    return RoundUp4Back(naturalDims);
}

} // namespace

// The padded dimensions are computed from the member naturalDims, which therefore has to stay
// declared before paddedDims.
TensorLayout::TensorLayout(const Dims& fullDims, DataArrangement dataArrangement, cl_channel_type channelType)
    : naturalDims(NaturalDims(fullDims, dataArrangement)), paddedDims(PaddedDims(naturalDims, dataArrangement)),
      arrangement(dataArrangement), scalarType(channelType)
{}

} // namespace DnnRuntime
