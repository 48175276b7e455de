/*
 * Computes the output shape of a cross correlation by counting the positions at which the kernel
 * fits inside the input.
 */
#include "core/network/WeightLayers.h"

namespace DlSystem::LayerDescriptor {

Dims CrossCorrelation::CalcOutputDim(const Dims& input, const Dims& kernel)
{
    // Input 22 and kernel 6 give 17 positions. A kernel larger than the input gives 0, as the
    // unsigned subtraction would otherwise wrap to a huge size.
    const auto positions = [&](size_t fromLast) {
        const size_t size = IndexBackward(input, fromLast, 1);
        const size_t window = IndexBackward(kernel, fromLast, 1);
        return size < window ? 0 : size - window + 1;
    };
    // The last axis becomes 1, whatever the channel count of the input.
    return CombineDims(input, {positions(2), positions(1), 1});
}

} // namespace DlSystem::LayerDescriptor
