/*
 * Computes global and local work sizes for kernels from the range, the group limit and, for some
 * rules, the device. Most rules look for divisors of the range with LargestDivisor, then spend
 * what is left of the group limit on the next axis. Convolutions on OpenCL 2.0 or newer are
 * instead searched exhaustively and scored, while older devices get a search limited to exact
 * divisors. The functions keep no state between calls; the only running state is the best
 * candidate inside one convolution search.
 */
#include "DnnRuntime/platform/DefaultWorkDim.h"

#include "DnnRuntime/platform/GPUContext.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

using DlSystem::ErrorCode;
using DlSystem::Raise;

// Below this many work items a group is not worth choosing.
constexpr size_t kSmallestUsefulGroup = 4;

struct Size3 {
    size_t x;
    size_t y;
    size_t z;

    size_t Volume() const { return x * y * z; }
    operator cl::NDRange() const { return {x, y, z}; }
};

Size3 SizesOf(const cl::NDRange& range)
{
    return {range.get()[0], range.get()[1], range.get()[2]};
}

// Zero would pass as well, so callers count from 1.
bool IsPowerOfTwo(size_t value)
{
    return (value & (value - 1)) == 0;
}

// The largest power of two in [first, limit], or 0.
size_t LargestPowerOfTwo(size_t first, size_t limit)
{
    // `first` is only ever doubled, so it must be a power of two itself. From 256, a limit of 300
    // gives 256 and a limit of 200 gives 0.
    size_t largest = 0;
    for (size_t power = first; power <= limit; power *= 2)
        largest = power;
    return largest;
}

// Deepens the rectangle (x, y) along z. One too small to be useful gives way to the range's whole plane.
cl::NDRange ExtendRectangle(const Size3& global, size_t x, size_t y, size_t maxGroup)
{
    // The whole plane is taken only if it is not empty and fits in a group, which also keeps the
    // division below from dividing by zero.
    if (x * y < kSmallestUsefulGroup) {
        if (global.y * global.z > maxGroup || global.x * global.y > maxGroup || global.x * global.y == 0)
            return {};
        x = global.x;
        y = global.y;
    }
    // For an 8 x 8 rectangle, 256 items leave room for 4 layers; a range 6 deep then gets 3, the
    // largest divisor of 6 within that.
    return {x, y, LargestDivisor(global.z, maxGroup / (x * y))};
}

// Whether tiles of `size` cut `extent` well: exactly if they are larger than `half`, else into an even number.
bool TilesWell(size_t size, size_t extent, size_t half)
{
    // With extent 12 and half 6, size 3 passes with 4 tiles, size 5 fails with 3 tiles, and size 8
    // fails because it leaves a remainder. Above half, only the full extent can pass.
    return size <= half ? IsPowerOfTwo(size) || DivideRoundingUp(extent, size) % 2 == 0 : extent % size == 0;
}

// Tries the candidate sizes one by one and remembers the best so far. The result stays in the
// members, so an object serves for a single Run.
class ConvolutionSearch {
public:
    ConvolutionSearch(const Size3& global, bool velm, size_t waveSize, size_t preferredMinX, size_t preferredMaxX)
        : m_Global(global), m_Velm(velm), m_Wave(waveSize), m_PreferredMinX(preferredMinX),
          m_PreferredMaxX(preferredMaxX)
    {}

    // Grows x, then y, then z, and leaves a loop as soon as the product exceeds the group limit.
    // The order matters, because on a full tie the candidate found first stays.
    Size3 Run(size_t maxX, size_t maxGroup)
    {
        for (size_t x = 1; x <= maxX; ++x) {
            // This also rejects an x beyond the range, since the extent then leaves a remainder.
            if (!TilesWell(x, m_Global.x, (m_Global.x + 1) / 2))
                continue;
            for (size_t y = 1; x * y <= maxGroup && y <= m_Global.y; ++y) {
                if (!TilesWell(y, m_Global.y, m_Global.y / 2))
                    continue;
                for (size_t z = 1; x * y * z <= maxGroup && z <= m_Global.z; ++z) {
                    // A depth of 10 allows 1, 2, 5 and 10 as divisors, and 4 as a power of two
                    // within half the depth.
                    if (m_Global.z % z == 0 || (IsPowerOfTwo(z) && z <= m_Global.z / 2))
                        Consider({x, y, z});
                }
            }
        }
        return m_Best;
    }

private:
    // Size 1 divides everything and so earns nothing.
    static bool Splits(size_t size, size_t extent) { return size > 1 && extent % size == 0; }

    // Adds up points for exact tiling, preferred x, busy compute units, full waves and group size.
    // Higher is better.
    size_t Score(const Size3& local) const
    {
        size_t fit = 0;
        fit += Splits(local.x, m_Global.x) ? 2 : 0;
        fit += local.x >= m_PreferredMinX && local.x <= m_PreferredMaxX ? 2 : 0;
        fit += Splits(local.y, m_Global.y) ? 2 : 0;
        fit += m_Velm && Splits(local.z, m_Global.z) ? 1 : 0;

        // Up to 20 points for keeping every compute unit busy in the last round of groups.
        const size_t units = m_Velm ? 2 : 4;
        const size_t groups = DivideRoundingUp(m_Global.x, local.x) * DivideRoundingUp(m_Global.y, local.y) *
                              DivideRoundingUp(m_Global.z, local.z);
        // With 4 units, 6 groups occupy 8 slots and earn 15 of the 20 points. The lower bound of
        // one round keeps the divisor above zero.
        const size_t slots = std::max(DivideRoundingUp(groups, units) * units, units);
        // The cast drops the fraction, so nearly equal candidates become ties for WinsTie to
        // settle.
        auto score = static_cast<size_t>(static_cast<float>(fit) +
                                         static_cast<float>(groups) / static_cast<float>(slots) * 20.0f);

        const size_t size = local.Volume();
        // The work items left idle in the last wave: a group of 100 with waves of 64 needs two
        // waves and wastes 28.
        const size_t waste = DivideRoundingUp(size, m_Wave) * m_Wave - size;
        if (size >= (m_Velm ? 16 : 14) * m_Wave)
            score += waste < m_Wave * 20 / 32 ? 2 : 1;
        else if (waste <= m_Wave / 2)
            score += waste == 0 ? 2 : 1;
        // With waves of 64, the larger bonus starts at 192 items and gains one more point at 448.
        // It outweighs the other wave points together.
        if (size >= 3 * m_Wave)
            score += size >= 7 * m_Wave ? 11 : 10;
        if (local.y == m_Global.y || local.z < local.y)
            score += 1;
        return score;
    }

    // The larger x-y plane wins. On equal planes a deeper z replaces the best only in the listed
    // cases; otherwise the earlier candidate is kept.
    bool WinsTie(const Size3& local) const
    {
        if (local.x * local.y != m_Best.x * m_Best.y)
            return local.x * local.y > m_Best.x * m_Best.y;
        return (!m_BestSplitsZ && m_Global.z % 2 == 1 && Splits(local.z, m_Global.z)) ||
               (local.z == 4 && m_Best.z == 2) || (m_Velm && local.z == 8 && m_Best.z == 4);
    }

    void Consider(const Size3& local)
    {
        const size_t score = Score(local);
        if (score > m_BestScore || (score == m_BestScore && WinsTie(local))) {
            m_Best = local;
            m_BestScore = score;
            // Kept beside the best size because WinsTie asks whether the current best already
            // divides z.
            m_BestSplitsZ = Splits(local.z, m_Global.z);
        }
    }

    Size3 m_Global;
    bool m_Velm;
    size_t m_Wave;
    size_t m_PreferredMinX;
    size_t m_PreferredMaxX;
    // The starting answer, returned by Run if no candidate replaces it.
    Size3 m_Best{4, 8, 8};
    size_t m_BestScore = 1;
    bool m_BestSplitsZ = false;
};

// Before OpenCL 2.0 every local size must divide its global size.
cl::NDRange UniformConvolutionDimensions(const Size3& global, size_t maxX, size_t maxGroup)
{
    // The first search stops at x = 4 so that y and z get their share of the group; x may be
    // widened afterwards.
    constexpr size_t kFirstMaxX = 4;
    Size3 best{0, 0, 0};
    for (size_t x = 1; x <= std::min(maxX, kFirstMaxX); ++x) {
        for (size_t y = 2; x * y < maxGroup && y <= global.y; ++y) {
            for (size_t z = 2; x * y * z < maxGroup && z <= global.z; ++z) {
                // The last match wins, not the largest volume, so larger x counts first, then y,
                // then z. An 8 x 8 x 8 range with a limit of 256 ends at (4, 8, 4), as the product
                // must stay below the limit.
                if (global.x % x == 0 && global.y % y == 0 && global.z % z == 0)
                    best = {x, y, z};
            }
        }
    }
    // Nothing divided evenly, so the whole y-z plane is used with x = 1, provided that it fits.
    if (best.x == 0) {
        if (global.y * global.z > maxGroup || global.y * global.z == 0)
            return {};
        best = {1, global.y, global.z};
    }
    // If the plane already fills the group, the quotient is 0 and LargestDivisor still returns 1,
    // so x never becomes 0.
    if (maxX > kFirstMaxX)
        best.x = std::max(best.x, LargestDivisor(global.x, std::min(maxX, (maxGroup - 1) / (best.y * best.z))));
    return best;
}

} // namespace

// Counts down from the smaller argument: value 12 with limit 5 gives 4. A zero in either argument
// gives 1, so callers that must treat an empty range differently have to test for it first.
size_t LargestDivisor(size_t value, size_t limit)
{
    size_t divisor = std::min(value, limit);
    while (divisor > 1 && value % divisor != 0)
        --divisor;
    return std::max<size_t>(divisor, 1);
}

DlSystem::Dims RoundUp4Back(const DlSystem::Dims& dims)
{
    DlSystem::Dims padded = dims;
    // An empty shape has no last element to pad and is returned as it is.
    if (!padded.empty())
        padded.back() = RoundUp<4>(padded.back());
    return padded;
}

// The last dimension becomes x, counted in pixels of four channels, so 10 channels give 3. An
// empty shape or one of more than three dimensions gives the empty range.
cl::NDRange ComputeGlobalKernelDimFromTensorDim(const DlSystem::Dims& dims)
{
    if (dims.empty() || dims.size() > 3)
        return {};
    return {PackedChannels(dims.back()), DlSystem::IndexBackward(dims, 1, 1), DlSystem::IndexBackward(dims, 2, 1)};
}

// A range of (10, 7, 3) with a limit of 64 gives (10, 6, 1): x leaves room for 6, and y uses it
// up. A zero extent ends the loop, and the remaining axes keep size 1.
cl::NDRange ComputeLocalKernelDimGreedy(const cl::NDRange& global, size_t maxGroup)
{
    size_t local[] = {1, 1, 1};
    size_t room = maxGroup;
    for (size_t axis = 0; axis < 3 && room != 0 && global.get()[axis] != 0; ++axis) {
        local[axis] = std::min(room, global.get()[axis]);
        room /= local[axis];
    }
    return {local[0], local[1], local[2]};
}

cl::NDRange ComputeDefault1DLocalKernelDim(const std::shared_ptr<GPUContext>& context, size_t global, size_t maxGroup)
{
    if (global == 0 || maxGroup == 0)
        return {};

    // A small range is spread over the compute units rather than put into one group.
    const size_t units = context->IsDeviceTierVELM() ? 2 : 4;
    // With 4 units, a range of 400 and a limit of 256, the quarter of 100 rounds up to 192, and
    // the largest divisor within that is 100. Four groups result.
    const size_t limit = std::min({global, maxGroup, global < maxGroup * units ? RoundUp<96>(global / units) : global});
    size_t best = LargestDivisor(global, limit);
    // Replaces a poor divisor where uneven groups are allowed. A range of 1031 has no useful
    // divisor and gets 256 if the limit is 1024. Requiring a limit of at least 256 ensures that a
    // power is found.
    if (context->IsOpenCL2OrNewer() && best < maxGroup / 4 && global >= maxGroup && limit >= 256)
        best = LargestPowerOfTwo(256, limit);
    return {best, 1, 1};
}

cl::NDRange ComputeDefault1DLocalKernelDimWithFixedDims(size_t global, size_t axis, size_t fixedX, size_t fixedY,
                                                        size_t fixedZ, size_t maxGroup)
{
    if (fixedX == 0 || fixedY == 0 || fixedZ == 0)
        Raise(ErrorCode::GpuLayerParamInvalid, "Fixed dim params must be 1 or greater.");
    if (global == 0 || maxGroup == 0)
        return {};

    // The whole range is never one group. A small range gets a quarter of it, a large one what the fixed sizes leave.
    const size_t fixed = fixedX * fixedY * fixedZ;
    // A range of 64 with fixed sizes 1, 4 and 4 and a group limit of 256 takes the quarter, 16,
    // which fills the group exactly. A range of 1 makes the limit 0, and LargestDivisor turns that
    // into 1.
    const size_t limit =
        std::min(global * fixed <= 4 * maxGroup ? RoundUp<4>(global / 4) : maxGroup / fixed, global - 1);

    Size3 local{fixedX, fixedY, fixedZ};
    // The fixed size on the chosen axis is overwritten, although it counted in the product above.
    // Any axis other than 0 or 1 means z.
    size_t& chosen = axis == 0 ? local.x : axis == 1 ? local.y : local.z;
    chosen = LargestDivisor(global, limit);
    // The quarter can overfill a group when the fixed sizes are large.
    if (local.Volume() > maxGroup)
        chosen = LargestDivisor(global, std::min(limit, maxGroup / fixed));
    return local;
}

cl::NDRange ComputeDefault2DDimensionsRect(const std::shared_ptr<GPUContext>&, const cl::NDRange& global, size_t maxX,
                                           size_t maxGroup)
{
    const Size3 sizes = SizesOf(global);
    size_t bestX = 0;
    size_t bestY = 0;
    // LargestDivisor returns 1 even for zero, so a zero x or `maxX` must skip the loop. The
    // rectangle then stays 0 x 0 and ExtendRectangle decides.
    for (size_t y = 1; y <= std::min(maxGroup, sizes.y) && sizes.x != 0 && maxX != 0; ++y) {
        if (sizes.y % y != 0)
            continue;
        const size_t x = LargestDivisor(sizes.x, std::min(maxX, maxGroup / y));
        // For a 12 x 10 plane, `maxX` 8 and a limit of 32, this finds 6 x 5. The later 3 x 10 has
        // the same area and does not replace it.
        if (x * y > bestX * bestY) {
            bestX = x;
            bestY = y;
        }
    }
    return ExtendRectangle(sizes, bestX, bestY, maxGroup);
}

cl::NDRange ComputeDefault2DDimensionsRect(const std::shared_ptr<GPUContext>& context, const cl::NDRange& global,
                                           size_t maxGroup)
{
    constexpr size_t kLargeGroup = 512;
    const Size3 sizes = SizesOf(global);
    if (sizes.z != 1)
        Raise(ErrorCode::GpuLayerParamInvalid, "3rd dimension required to be fixed at 1.");

    // Where it is allowed, a larger power of two beats a divisor, unless it exceeds about half the extent.
    const auto enlarge = [&](size_t size, size_t extent, size_t room) {
        if (!context->IsOpenCL2OrNewer())
            return size;
        // With an extent of 31 and room for 20, the cap is 32 / 2 + 2 = 18, so a divisor of 1
        // grows to 16.
        return std::max(size, LargestPowerOfTwo(4, std::min(room, RoundUp<2>(extent) / 2 + 2)));
    };

    // Aims at about a quarter of the plane per group, but at no less than 96 items unless the
    // device's limit is lower.
    const size_t limit = std::min(maxGroup, std::max<size_t>(RoundUp<4>(sizes.x * sizes.y) / 4, 96));
    size_t x = LargestDivisor(sizes.x, limit);
    if (x < kLargeGroup)
        x = enlarge(x, sizes.x, limit);
    if (x < kSmallestUsefulGroup)
        return {};

    // x is at least 4 and within the limit here, so the quotient is at least 1.
    size_t y = LargestDivisor(sizes.y, limit / x);
    if (x * y < std::min(kLargeGroup, limit))
        y = enlarge(y, sizes.y, limit / x);
    return {x, y, 1};
}

cl::NDRange ComputeDefault2DDimensionsRectWithFixedChannels(const cl::NDRange& global, size_t channels, size_t maxGroup)
{
    const Size3 sizes = SizesOf(global);
    if (channels > sizes.x)
        Raise(ErrorCode::GpuLayerParamInvalid, "Local fixed channels ", channels, " can't be greater than  ", sizes.x);

    // If the channels do not fit, y becomes 0. ExtendRectangle then falls back to the whole plane,
    // whose x is the range's and not `channels`.
    const bool fits = channels != 0 && channels <= maxGroup && sizes.x % channels == 0 && sizes.y != 0;
    return ExtendRectangle(sizes, channels, fits ? LargestDivisor(sizes.y, maxGroup / channels) : 0, maxGroup);
}

cl::NDRange ComputeConvolution2DDimensions(const std::shared_ptr<GPUContext>& context, const cl::NDRange& global,
                                           size_t maxX, size_t maxGroup, size_t waveSize, size_t preferredMinX,
                                           size_t preferredMaxX)
{
    if (!context->IsOpenCL2OrNewer())
        return UniformConvolutionDimensions(SizesOf(global), maxX, maxGroup);
    // The scoring divides by the wave size.
    if (waveSize == 0)
        return {};
    return ConvolutionSearch(SizesOf(global), context->IsDeviceTierVELM(), waveSize, preferredMinX, preferredMaxX)
        .Run(maxX, maxGroup);
}

cl::NDRange ComputeConvolution2DDimensionsForVelm(const std::shared_ptr<GPUContext>& context, const cl::NDRange& global,
                                                  size_t outputArea, size_t maxGroup)
{
    // A small output with many channels needs wider groups along the channels to fill the GPU.
    const Size3 sizes = SizesOf(global);
    // For outputs under 1024, x = 64 raises the bound to 16 and x = 48 to 12, or to 6 if z is odd.
    size_t maxX = 8;
    if (outputArea < 1024 && sizes.x >= 128)
        maxX = 32;
    else if (outputArea < 1024 && sizes.x >= 32)
        maxX = sizes.x == 48 && sizes.z % 2 == 1 ? 6 : RoundUp<4>(sizes.x / 4);
    return ComputeConvolution2DDimensions(context, global, maxX, maxGroup, 64, 4, 8);
}

size_t ComputeRowColumnLocalKernelDim(size_t depth, size_t side, size_t total, size_t maxGroup)
{
    if (depth == 0 || depth * side * side > total || depth > total || depth > maxGroup)
        return 0;
    // The depth alone uses everything up, so only a 1 x 1 tile remains.
    if (depth == total || depth == maxGroup)
        return 1;

    size_t best = 0;
    // Depth 4, side 12, total 576 and a limit of 256 allow tiles up to 8; of these, 6 is the
    // largest that divides both.
    for (size_t tile = 1; tile < maxGroup && depth * tile * tile <= std::min(maxGroup, total); ++tile) {
        if (total % (depth * tile * tile) == 0 && side % tile == 0)
            best = tile;
    }
    return best;
}

cl::NDRange ComputeDefault2DDimensions(const cl::NDRange& global, size_t maxX, size_t maxGroup)
{
    const Size3 sizes = SizesOf(global);
    if (sizes.y != sizes.z) {
        DEBUG_LOG(DNN_RUNTIME, WARN,
                  "%s: global dimensions have different width and height not supported by this function.", __func__);
        return {};
    }

    size_t side = 0;
    for (size_t tile = 2; tile * tile <= maxGroup && tile <= sizes.y; ++tile) {
        if (sizes.y % tile == 0)
            side = tile;
    }
    // Only a side of 1 gets past the test below, since any larger side that fits would have been
    // found by the loop.
    if (side == 0) {
        if (sizes.y * sizes.z > maxGroup || sizes.y == 0)
            return {};
        side = sizes.y;
    }

    // One layer of the group is kept spare.
    const size_t layers = (maxGroup - 1) / (side * side);
    return {LargestDivisor(sizes.x, std::min(maxX, layers > 0 ? layers - 1 : 0)), side, side};
}

} // namespace DnnRuntime
