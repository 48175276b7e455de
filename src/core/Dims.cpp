/*
 * Computes with shapes as plain vectors and keeps no state. Most helpers count dimensions from the
 * last one, so shapes of different rank line up at their channels and a missing outer dimension
 * can stand as 1. Only SaturatedProduct guards against overflow; the other products wrap, so sizes
 * that may be huge must be measured with it first.
 */
#include "core/Dims.h"

#include "core/Error.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <numeric>

namespace DlSystem {
namespace {

size_t Product(const Dims& dims, size_t begin, size_t end)
{
    // The size_t start value keeps the whole product in size_t; an int would narrow it. An empty
    // range gives 1.
    return std::accumulate(dims.data() + begin, dims.data() + end, size_t{1}, std::multiplies<>());
}

} // namespace

size_t DimSize(const Dims& dims)
{
    return dims.empty() ? 0 : Product(dims, 0, dims.size());
}

size_t SaturatedProduct(const Dims& factors)
{
    size_t product = 1;
    for (const size_t factor : factors) {
        // The builtin stores the wrapped result, which is replaced. A later factor of 0 still
        // brings the product to 0, and one above 1 overflows again and saturates anew.
        if (__builtin_mul_overflow(product, factor, &product))
            product = SIZE_MAX;
    }
    return product;
}

std::string DimString(const Dims& dims)
{
    std::string text = "{";
    for (size_t i = 0; i < dims.size(); ++i)
        text += (i == 0 ? "" : ", ") + std::to_string(dims[i]);
    return text + "}";
}

bool HasZero(const Dims& dims)
{
    return std::find(dims.begin(), dims.end(), 0) != dims.end();
}

size_t IndexBackward(const Dims& dims, size_t position, size_t fallback)
{
    return position < dims.size() ? dims[dims.size() - 1 - position] : fallback;
}

void AssignBackward(Dims& dims, size_t position, size_t value)
{
    if (position >= dims.size())
        Raise(ErrorCode::SizeMismatch, "Attempt to assign before start of extent");
    dims[dims.size() - 1 - position] = value;
}

Dims NativeDims(const Dims& dims, size_t count)
{
    return Dims(dims.end() - static_cast<ptrdiff_t>(std::min(count, dims.size())), dims.end());
}

Dims CombineDims(const Dims& outer, const Dims& inner)
{
    if (inner.size() > outer.size())
        return Dims(outer.size(), 0);
    Dims combined = outer;
    std::copy_backward(inner.begin(), inner.end(), combined.end());
    return combined;
}

size_t FindNumNativeDims(const Dims& dims, size_t elements)
{
    size_t count = 0;
    size_t product = 1;
    do {
        // For {2, 3, 4} and 5 elements, 4 is too few and 4 * 3 = 12 is enough, so the count is 2.
        product *= IndexBackward(dims, count++, 1);
    } while (product < elements && count < dims.size());
    return count;
}

size_t NativeSize(const Dims& dims, size_t count)
{
    return count > dims.size() ? 1 : Product(dims, dims.size() - count, dims.size());
}

size_t BatchSize(const Dims& dims, size_t count)
{
    return count >= dims.size() ? 1 : Product(dims, 0, dims.size() - count);
}

Dims BroadcastShape(const Dims& a, const Dims& b)
{
    Dims shape(std::max(a.size(), b.size()));
    for (size_t i = 0; i < shape.size(); ++i)
        AssignBackward(shape, i, std::max(IndexBackward(a, i, 1), IndexBackward(b, i, 1)));
    return shape;
}

bool AreBroadcastable(const Dims& a, const Dims& b)
{
    // Outer dimensions that only one shape has are compatible with anything, so the shorter rank
    // ends the loop.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const size_t x = IndexBackward(a, i, 1);
        const size_t y = IndexBackward(b, i, 1);
        if (x != y && x != 1 && y != 1)
            return false;
    }
    return true;
}

} // namespace DlSystem
