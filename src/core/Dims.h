// Shape arithmetic. A shape lists its outermost dimension first: batch first, channels last.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace DlSystem {

using Dims = std::vector<size_t>;

// The number of elements; a shape without dimensions holds none.
size_t DimSize(const Dims& dims);

// The product of the values, 1 of none, and the largest size_t where it would wrap.
size_t SaturatedProduct(const Dims& factors);

// "{1, 224, 224, 3}"
std::string DimString(const Dims& dims);

bool HasZero(const Dims& dims);

// Position 0 is the last dimension. Beyond the rank, reading gives the fallback and writing raises.
size_t IndexBackward(const Dims& dims, size_t position, size_t fallback);
void AssignBackward(Dims& dims, size_t position, size_t value);

// The last `count` dimensions, or all if there are fewer.
Dims NativeDims(const Dims& dims, size_t count);

// `outer` with its last dimensions replaced by `inner`; all zeros if `inner` is the longer.
Dims CombineDims(const Dims& outer, const Dims& inner);

// How many of the last dimensions it takes to hold `elements`: at least one, at most all.
size_t FindNumNativeDims(const Dims& dims, size_t elements);

// The product of the last `count` dimensions (1 if there are fewer), and of those before them.
size_t NativeSize(const Dims& dims, size_t count);
size_t BatchSize(const Dims& dims, size_t count);

// The larger of each pair of dimensions, aligned at the last. Does not test that they are compatible.
Dims BroadcastShape(const Dims& a, const Dims& b);

// Whether each pair of dimensions, aligned at the last, is equal or has a 1.
bool AreBroadcastable(const Dims& a, const Dims& b);

} // namespace DlSystem
