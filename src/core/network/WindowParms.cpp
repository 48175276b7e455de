/*
 * Computes output sizes and padding for convolution, deconvolution and pooling windows. The public
 * methods reduce their parameters to a one-directional window, so width and height go through the
 * same formulas, and the padding strategy then picks the formula. Sizes are calculated in signed
 * 64-bit integers, because intermediate values can be negative or exceed 32 bits. Helpers that
 * divide by the stride rely on their callers to have ruled out strides below 1.
 */
#include "core/network/WindowParms.h"

#include <algorithm>

namespace DlSystem {
namespace {

using Strategy = PaddingSizeStrategy;

// One direction of a window, wide enough that no formula below overflows.
struct Window {
    int64_t size;
    // Positive values enlarge the input; both parameter types are converted to this sign.
    int64_t padding;
    int64_t stride;
    int64_t dilation = 1;

    // The input length that one window spans, gaps included: size 3 with dilation 2 reaches over 5
    // elements.
    int64_t Reach() const { return (size - 1) * dilation + 1; }
};

Window Horizontal(const ConvParms& parms)
{
    // Capping the dilation keeps the product in Reach within 64 bits for a 32-bit kernel size.
    return {parms.kernel_size, parms.padding, parms.stride, std::min<int64_t>(parms.dilation_x, INT32_MAX)};
}

Window Vertical(const ConvParms& parms)
{
    return {parms.GetSizeY(), parms.GetPaddingY(), parms.GetStrideY(), std::min<int64_t>(parms.dilation_y, INT32_MAX)};
}

Window Horizontal(const PoolingParms& parms)
{
    // Pooling stores its padding with the opposite sign, so a pad_x of -1 means one element of
    // padding. Widening before the negation keeps even the smallest 32-bit value in range.
    return {parms.size_x, -int64_t{parms.pad_x}, parms.stride_x};
}

Window Vertical(const PoolingParms& parms)
{
    return {parms.size_y, -int64_t{parms.pad_y}, parms.stride_y};
}

int64_t FloorDivide(int64_t value, int64_t positiveDivisor)
{
    // C++ division rounds toward zero, so a negative remainder calls for one less: -3 / 2 gives -1
    // with remainder -1, corrected to -2.
    return value / positiveDivisor - (value % positiveDivisor < 0 ? 1 : 0);
}

int64_t CeilDivide(int64_t value, int64_t positiveDivisor)
{
    // Negating twice turns rounding down into rounding up: for 7 and 2, the floor of -3.5 is -4,
    // which gives 4.
    return -FloorDivide(-value, positiveDivisor);
}

// How many windows fit into a length that includes its padding.
int64_t WholeWindows(const Window& window, int64_t length)
{
    // Length 7, reach 3 and stride 2 give 3 windows. Rounding down matters when the window is too
    // long: length 2 gives -1 + 1 = 0, where truncation would give 1.
    return FloorDivide(length - window.Reach(), window.stride) + 1;
}

size_t ConvOutput(Strategy strategy, const Window& window, int64_t in)
{
    if (window.stride < 1)
        return 0;
    // Padding counts on both sides. Input 224, size 7, padding 3 and stride 2 give a padded length
    // of 230 and 112 outputs.
    const int64_t padded = strategy == Strategy::Valid ? in : in + 2 * window.padding;
    const int64_t count = strategy == Strategy::Same ? CeilDivide(in, window.stride) : WholeWindows(window, padded);
    // A negative count must become 0 before the cast, which would make it a huge size_t.
    return static_cast<size_t>(std::max<int64_t>(count, 0));
}

// The result is signed and not clamped, so large padding can make it negative. With stride 2 and
// input 4, Same gives 8, and Valid with size 3 gives 8 + 1 = 9.
int64_t DeconvOutput(Strategy strategy, const Window& window, int64_t in)
{
    switch (strategy) {
    case Strategy::Same: return window.stride * in;
    case Strategy::Valid: return window.stride * in + std::max<int64_t>(window.size - window.stride, 0);
    default: return window.stride * (in - 1) - 2 * window.padding + window.size * window.dilation;
    }
}

int64_t PoolingWindows(Strategy strategy, const Window& window, int64_t in)
{
    // Asymmetric adds the padding once instead of twice. The default case rounds up, so a partly
    // filled last window counts: input 7, size 2, stride 2 and no padding give 4, where
    // ExplicitFloor gives 3.
    switch (strategy) {
    case Strategy::Same: return CeilDivide(in, window.stride);
    case Strategy::Valid:
    case Strategy::ExplicitFloor: return WholeWindows(window, in + 2 * window.padding);
    case Strategy::Asymmetric: return WholeWindows(window, in + window.padding);
    default: return CeilDivide(in + 2 * window.padding - window.size, window.stride) + 1;
    }
}

int64_t PoolingOutput(Strategy strategy, const Window& window, int64_t in)
{
    if (window.stride < 1)
        return 0;
    // The last window must start inside the input.
    const int64_t count = PoolingWindows(strategy, window, in);
    // Input 3, size 2, stride 2 and padding 1 first give 3 windows under the default case. The
    // third would start at 2 * 2 - 1 = 3, just past the input, so 2 remain.
    return (count - 1) * window.stride - window.padding < in ? count : count - 1;
}

// Of an odd total, the smaller share goes before the input.
int32_t LeadingShare(int64_t totalPadding)
{
    // A total of 3 gives 1. A negative total, where no padding is needed, gives 0, and the clamp
    // comes before the narrowing cast so that the value fits.
    return static_cast<int32_t>(std::clamp<int64_t>(totalPadding / 2, 0, INT32_MAX));
}

int32_t SamePadding(const Window& window, int64_t in)
{
    if (window.stride < 1)
        return 0;
    // The total is what the last window needs beyond the input. For size 3 and stride 2, input 7
    // has 4 windows and needs 6 + 3 - 7 = 2, so 1 leads; input 8 needs 1, so 0 leads.
    return LeadingShare((CeilDivide(in, window.stride) - 1) * window.stride + window.Reach() - in);
}

int32_t SameDeconvPadding(const Window& window)
{
    // Unpadded windows cover stride * (in - 1) + size, and Same keeps stride * in. The difference,
    // size - stride, does not depend on the input length.
    return LeadingShare(window.size - window.stride);
}

// Callers compute the Same padding before the strategy is looked at, so that calculation has to
// cope with a zero stride under other strategies too.
PaddingSize ChoosePadding(Strategy strategy, PaddingSize stored, PaddingSize same)
{
    switch (strategy) {
    case Strategy::Valid: return {0, 0};
    case Strategy::Same: return same;
    default: return stored;
    }
}

} // namespace

size_t ConvParms::CalcOutputWidth(int inWidth) const
{
    return ConvOutput(padding_strategy, Horizontal(*this), inWidth);
}

size_t ConvParms::CalcOutputHeight(int inHeight) const
{
    return ConvOutput(padding_strategy, Vertical(*this), inHeight);
}

int64_t ConvParms::CalcOutputWidthDeconv(int inWidth) const
{
    return DeconvOutput(padding_strategy, Horizontal(*this), inWidth);
}

int64_t ConvParms::CalcOutputHeightDeconv(int inHeight) const
{
    return DeconvOutput(padding_strategy, Vertical(*this), inHeight);
}

PaddingSize ConvParms::CalcPaddingSize(int inWidth, int inHeight) const
{
    return ChoosePadding(padding_strategy, {padding, padding_y},
                         {SamePadding(Horizontal(*this), inWidth), SamePadding(Vertical(*this), inHeight)});
}

PaddingSize ConvParms::CalcPaddingSizeDeconv(int /*inWidth*/, int /*inHeight*/) const
{
    return ChoosePadding(padding_strategy, {padding, padding_y},
                         {SameDeconvPadding(Horizontal(*this)), SameDeconvPadding(Vertical(*this))});
}

int64_t PoolingParms::CalcOutputWidth(int inWidth) const
{
    return PoolingOutput(padding_size_strategy, Horizontal(*this), inWidth);
}

int64_t PoolingParms::CalcOutputHeight(int inHeight) const
{
    return PoolingOutput(padding_size_strategy, Vertical(*this), inHeight);
}

PaddingSize PoolingParms::CalcPaddingSize(int inWidth, int inHeight) const
{
    const Window x = Horizontal(*this);
    const Window y = Vertical(*this);
    // The stored padding comes from the windows, where its sign is already reversed, so a pad_x of
    // -1 is returned as 1.
    return ChoosePadding(padding_size_strategy, {static_cast<int32_t>(x.padding), static_cast<int32_t>(y.padding)},
                         {SamePadding(x, inWidth), SamePadding(y, inHeight)});
}

} // namespace DlSystem
