// Conversions to integers that are defined for every value, and so give the same result on every processor.
#pragma once

#include <cmath>
#include <limits>
#include <type_traits>

namespace DlSystem {

// Truncates toward zero and saturates at the limits of Integer; NaN gives 0.
template <typename Integer, typename Real>
Integer SaturateCast(Real value)
{
    static_assert(std::is_integral_v<Integer> && std::is_floating_point_v<Real>);
    using Limits = std::numeric_limits<Integer>;

    if (std::isnan(value))
        return 0;
    if (value <= static_cast<Real>(Limits::min()))
        return Limits::min();
    // Where the maximum has no exact Real it rounds up to a power of two, so all values below that still fit.
    if (value >= static_cast<Real>(Limits::max()))
        return Limits::max();
    return static_cast<Integer>(value);
}

// The same, but rounds to the nearest integer, halves away from zero.
template <typename Integer, typename Real>
Integer SaturateRound(Real value)
{
    return SaturateCast<Integer>(std::round(value));
}

} // namespace DlSystem
