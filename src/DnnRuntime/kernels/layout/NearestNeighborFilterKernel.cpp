/*
 * Works out where the scaled input lies in the output and passes it to the resize program. Each
 * axis gets a box, centred in the output, whose bounds go over as floats and partly also as 16-bit
 * integers. The inverse scales go with them, to lead from output positions back to input ones.
 */
#include "DnnRuntime/kernels/layout/NearestNeighborFilterKernel.h"

#include <cmath>

namespace DnnRuntime {
namespace {

// A size that is whole but for the rounding of the scale would otherwise cost the box a row.
float Snapped(float size)
{
    // The tolerance is relative: near 300 it is 0.0003, so 299.9999 becomes 300 but 299.999 stays.
    constexpr float kRoundingError = 1e-6f;
    const float whole = std::round(size);
    return std::fabs(size - whole) <= kRoundingError * whole ? whole : size;
}

cl_short Truncated(float value)
{
    // The negated comparison also catches NaN, which a plain `>` would let through. It has to
    // precede the cast, which is undefined for values out of range.
    if (!(std::fabs(value) <= std::numeric_limits<cl_short>::max()))
        Raise(ErrorCode::GpuKernelParamInvalid, "Scaled size ", value, " does not fit a kernel argument of 16 bits");
    return static_cast<cl_short>(value);
}

} // namespace

// An input of 100 scaled by 1.5 into an output of 200 gives size 150, start 25 and end 175. When
// the scale is the one that fills the axis, the output size is taken as it is, free of rounding.
NearestNeighborFilterKernel::Box::Box(const Axis& axis)
{
    const auto whole = static_cast<float>(axis.output);
    size = axis.scale == axis.fillingScale ? whole : Snapped(static_cast<float>(axis.input) * axis.scale);
    start = (whole - size) / 2;
    end = (whole + size) / 2;
}

void NearestNeighborFilterKernel::SetupKernelArguments(cl::Kernel& kernel)
{
    m_LocalKernelDim = DefaultLocalRange();
    const Box rows(m_Height);
    const Box columns(m_Width);
    SetArguments(kernel, Input(0), Output(0), 1 / m_Width.scale, 1 / m_Height.scale, Short(m_MaintainAspectRatio),
                 Short(m_Height.input), Short(m_Width.input), m_PadValue, Truncated(columns.size), Truncated(rows.size),
                 Truncated(rows.start), Truncated(columns.start), Short(m_Width.input - 1), Short(m_Height.input - 1),
                 rows.start, rows.end, columns.start, columns.end, Short(m_AlignCorners));
}

} // namespace DnnRuntime
