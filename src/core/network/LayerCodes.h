// The enumerations that layer records share. Their numbers are part of the serialized form.
#pragma once

#include <cstdint>

namespace DlSystem {

// An enumerator's number, as messages print it.
template <typename Enum>
constexpr unsigned ToCode(Enum value)
{
    return static_cast<unsigned>(value);
}

enum class OpType : uint8_t { Add, Multiply, Max, Subtract, Divide, Min, Prelu };

// None is a valid code that no kernel implements.
enum class UnaryOpType : uint8_t { None, Sqrt, Neg, Rsqrt, Exp, Floor, Sin, Log, Abs };

enum class ReductionOpType : uint8_t { Mean, Product, Sum, Min, Max };

enum class ArgReductionOpType : uint8_t { ArgMin, ArgMax, Invalid = 0xFF };

enum class PoolingType : uint32_t { Max, Average, MaxWithPositions, L2 };

enum class PaddingType : uint32_t { Zero, Reflect, Constant };

// How output size and padding follow from the input size.
enum class PaddingSizeStrategy : uint8_t {
    Explicit = 1,      // the stored padding on both sides; pooling rounds the window count up
    Valid = 2,         // no padding
    Same = 3,          // the input size divided by the stride, rounded up
    ExplicitFloor = 4, // the stored padding on both sides, rounding down
    Asymmetric = 5,    // pooling only: the stored padding after the input and none before
};

enum class ResizeMode : uint32_t { Bilinear, NearestNeighbor };

// Opaque buffers hold indices, counts or batch numbers rather than activations.
enum class BufferType : uint8_t { Default, Image, Opaque };

// The meaning of an axis. It is only carried from a serialized network and back, so no value is named.
enum class AxisAnnotation : int32_t {};

namespace InputParams {

enum class ColorSpace : uint8_t { Rgb, Argb32, Rgba, Nv21, Bgr, Blob1d, Blob2d };

// An input's type is the type of its buffer.
using InputType = BufferType;

} // namespace InputParams

} // namespace DlSystem
