/*
 * Copies constant operands into newly allocated spans, changing the axis order or joining several
 * operands on the way. Each copy goes through MakeSpan, which picks the span class from the
 * operand's type and hands a typed pointer to the caller's generic lambda, so one body serves both
 * element widths. PermuteDims and permute_tensor_data work as a pair: the first gives the
 * dimensions that the second takes, so a new Permute value must be handled in both. Sources are
 * plain bytes, and their lengths are not compared with the dimensions here.
 */
#include "accelerator/Weights.h"

#include "Infrastructure/Logging/Log.h"
#include "accelerator/Refusal.h"

#include <algorithm>
#include <cstring>

namespace mvx::velto::gpu {
namespace {

using DlSystem::DimSize;

// `fill` gets the zeroed elements of the new span, as a float* or a uint16_t*.
template <typename Fill>
SpanPtr MakeSpan(OperandType type, const Dims& dims, Fill fill)
{
    if (type == OperandType::TENSOR_FLOAT32) {
        auto span = std::make_shared<DlSystem::FloatSpan>(dims);
        fill(span->data().get());
        return span;
    }
    if (type == OperandType::TENSOR_FP16) {
        auto span = std::make_shared<DlSystem::HalfSpan>(dims);
        fill(span->data());
        return span;
    }
    DEBUG_LOG(VELTO_GPU, ERROR, "Cannot concatenate operands of non-float type %u", static_cast<unsigned>(type));
    return nullptr;
}

// Element (r, c) of the source goes to out[c * outPitch + r]. In tiles, so that both sides stay in the cache.
template <typename T>
void Transpose(const uint8_t* source, size_t rows, size_t columns, T* out, size_t outPitch)
{
    constexpr size_t kTile = 16;
    for (size_t top = 0; top < rows; top += kTile) {
        const size_t bottom = std::min(top + kTile, rows);
        // A {2, 3} source with outPitch 2 sends element (1, 2), at source index 5, to out[2 * 2 +
        // 1] = out[5], and element (0, 1) to out[2]. The copy uses memcpy because a byte pointer
        // need not be aligned for T.
        for (size_t c = 0; c < columns; ++c)
            for (size_t r = top; r < bottom; ++r)
                std::memcpy(out + c * outPitch + r, source + (r * columns + c) * sizeof(T), sizeof(T));
    }
}

} // namespace

// Has the real element count but a null data pointer, so code that may receive one can ask for
// sizes and extents but must not read elements.
DummySpan::DummySpan(const Dims& dims) : Span(dims, DlSystem::Precision::Float32, nullptr, DimSize(dims)) {}

bool IsWeightTensor(const PseudoOperand& operand)
{
    const bool isFloat = operand.Type() == OperandType::TENSOR_FLOAT32 || operand.Type() == OperandType::TENSOR_FP16;
    return isFloat && operand.HasUsableShape() && operand.Data() != nullptr;
}

std::optional<Dims> PermuteDims(Permute permute, const Dims& dims)
{
    // `axes` is a copy that is overwritten in place: each entry first names a source axis, then
    // holds that axis's size. With {1, 2, 3, 0}, the shape {8, 3, 5, 16} becomes {3, 5, 16, 8}.
    const auto pick = [&](Dims axes) -> std::optional<Dims> {
        if (axes.size() != dims.size())
            return std::nullopt;
        for (size_t& axis : axes)
            axis = dims[axis];
        return axes;
    };
    switch (permute) {
    case Permute::OhwiToHwio: return pick({1, 2, 3, 0});
    case Permute::DepthwiseToHwio: return pick({1, 2, 0, 3});
    case Permute::Transpose2D: return pick({1, 0});
    default: return dims;
    }
}

SpanPtr permute_tensor_data(Permute permute, const PseudoOperand& source, const Dims& dims)
{
    // `dims` is already permuted, so its last entry is the source's first axis. For {3, 5, 16, 8}
    // the source is read as 8 rows of 240 columns. The depthwise case moves just an axis of size
    // 1, which leaves the order in memory unchanged, so a flat copy is enough.
    return MakeSpan(source.Type(), dims, [&](auto* out) {
        // Both rearrangements move the first axis to the end, which is a transpose.
        if (permute == Permute::OhwiToHwio || permute == Permute::Transpose2D)
            Transpose(source.Data(), dims.back(), DimSize(dims) / dims.back(), out, dims.back());
        else
            std::memcpy(out, source.Data(), DimSize(dims) * sizeof *out);
    });
}

SpanPtr concatenate_and_transpose_4(const Dims& dims, const PseudoOperand* a, const PseudoOperand* b,
                                    const PseudoOperand* c, const PseudoOperand* d)
{
    const size_t rows = a->Shape().at(0);
    const size_t columns = a->Shape().at(1);
    // The row pitch spans four blocks, and moving `out` by R starts the next block R columns to
    // the right. With R = 2 and C = 3 the pitch is 8, and element (1, 2) of `b` lands at 2 + 2 * 8
    // + 1 = 19. The shape and type of `a` are applied to the other three as well.
    return MakeSpan(a->Type(), dims, [&](auto* out) {
        for (const PseudoOperand* block : {a, b, c, d}) {
            Transpose(block->Data(), rows, columns, out, dims.at(1));
            out += rows;
        }
    });
}

SpanPtr concatenate_4(size_t count, const PseudoOperand* a, const PseudoOperand* b, const PseudoOperand* c,
                      const PseudoOperand* d)
{
    return MakeSpan(a->Type(), {4 * count}, [&](auto* out) {
        for (const PseudoOperand* block : {a, b, c, d}) {
            std::memcpy(out, block->Data(), count * sizeof *out);
            out += count;
        }
    });
}

SpanPtr concatenate_operands(const Dims& dims, const std::vector<const PseudoOperand*>& operands,
                             const std::function<size_t(size_t, size_t)>& indexMap)
{
    const size_t size = DimSize(dims);
    return MakeSpan(operands.at(0)->Type(), dims, [&](auto* out) {
        for (size_t j = 0; j < operands.size(); ++j) {
            const uint8_t* source = operands[j]->Data();
            const size_t count = DimSize(operands[j]->Shape());
            for (size_t i = 0; i < count; ++i) {
                const size_t position = indexMap(j, i);
                // The position comes from the caller's map, so it is checked before the write.
                // Where two elements map to one position, the later operand wins.
                Require(position < size, "position < size", "concatenate_operands");
                std::memcpy(out + position, source + i * sizeof *out, sizeof *out);
            }
        }
    });
}

} // namespace mvx::velto::gpu
