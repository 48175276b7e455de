// Turns constant operands into weight spans. Every element is written once, straight into its span.
#pragma once

#include "accelerator/PseudoOperand.h"
#include "core/Span.h"

#include <functional>
#include <optional>

namespace mvx::velto::gpu {

using DlSystem::SpanPtr;

// Stands for weights in the support check, which needs only their dimensions.
class DummySpan : public DlSystem::Span {
public:
    explicit DummySpan(const Dims& dims);
};

enum class Permute {
    None,
    OhwiToHwio,
    DepthwiseToHwio, // {1, H, W, C} to {H, W, 1, C}
    Transpose2D,
};

// A constant float or half tensor that has data.
bool IsWeightTensor(const PseudoOperand& operand);

// Nothing if the rank does not fit.
std::optional<Dims> PermuteDims(Permute permute, const Dims& dims);

// The functions below copy as many elements as their arguments say; the caller has checked the shapes. They give a
// FloatSpan or a HalfSpan by the type of the (first) operand, and null for any other type.

// `dims` are the rearranged dimensions.
SpanPtr permute_tensor_data(Permute permute, const PseudoOperand& source, const Dims& dims);

// Four {R, C} matrices, each transposed, side by side: `dims` is {C, 4 * R}.
SpanPtr concatenate_and_transpose_4(const Dims& dims, const PseudoOperand* a, const PseudoOperand* b,
                                    const PseudoOperand* c, const PseudoOperand* d);

// The first `count` elements of each, one after the other.
SpanPtr concatenate_4(size_t count, const PseudoOperand* a, const PseudoOperand* b, const PseudoOperand* c,
                      const PseudoOperand* d);

// Zeros, with element i of operand j at indexMap(j, i).
SpanPtr concatenate_operands(const Dims& dims, const std::vector<const PseudoOperand*>& operands,
                             const std::function<size_t(size_t, size_t)>& indexMap);

} // namespace mvx::velto::gpu
