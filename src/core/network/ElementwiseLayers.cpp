/*
 * Works back from an input layer's first output shape to the host buffer's shape, according to the
 * color space.
 */
#include "core/network/ElementwiseLayers.h"

#include "core/Error.h"

namespace DlSystem::LayerDescriptor {

Dims Input::CalcInputDim() const
{
    using InputParams::ColorSpace;

    const Dims& dims = GetOutputDim(0);
    const size_t height = IndexBackward(dims, 2, 1);
    const size_t width = IndexBackward(dims, 1, 1);
    switch (input_color_space) {
    case ColorSpace::Rgb:
    case ColorSpace::Bgr:
    case ColorSpace::Blob1d:
    case ColorSpace::Blob2d: return dims;
    case ColorSpace::Argb32:
    case ColorSpace::Rgba: return CombineDims(dims, {height, width, 4});
    // One full plane plus half of another: height 4 and width 6 give 24 + 12 = 36.
    case ColorSpace::Nv21: return CombineDims(dims, {height * width + height * width / 2});
    }
    // All enumerators return above, so only a number cast to the enumeration gets here.
    Raise(ErrorCode::ModelParamInvalid, "Layer ", GetName(),
          " has unsupported input color space : ", ToCode(input_color_space));
}

} // namespace DlSystem::LayerDescriptor
