/*
 * Computes the output shape of a pixel shuffle, which trades channels for a larger spatial size.
 */
#include "core/network/ShapeLayers.h"

namespace DlSystem::LayerDescriptor {

Dims PixelShuffle::CalcOutputDim(const Dims& input, int factor)
{
    const auto side = static_cast<size_t>(factor);
    // A zero factor gives zero channels instead of a division by zero. With factor 2, trailing
    // axes {4, 6, 36} become {8, 12, 9}; a remainder in the division is dropped.
    const size_t channels = factor == 0 ? 0 : IndexBackward(input, 0, 1) / (side * side);
    return CombineDims(input, {IndexBackward(input, 2, 1) * side, IndexBackward(input, 1, 1) * side, channels});
}

} // namespace DlSystem::LayerDescriptor
