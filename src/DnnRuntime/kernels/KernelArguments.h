// The one way to hand a kernel its arguments, and the checked narrowings that give them their exact types.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"
#include "core/Error.h"

#include <cstddef>
#include <limits>
#include <tuple>
#include <type_traits>

namespace DnnRuntime {

class IGPUTensor;

// Raises GpuKernelParamInvalid, at the caller's line, for a value that `Target` cannot hold.
template <typename Target, typename Source>
Target Narrow(Source value, unsigned line = __builtin_LINE())
{
    static_assert(std::is_integral_v<Source>);
    Target narrowed{};
    if (__builtin_add_overflow(+value, 0, &narrowed))
        DlSystem::Raise({DlSystem::ErrorCode::GpuKernelParamInvalid, line}, "Value ", +value,
                        " does not fit a kernel argument of ", 8 * sizeof(Target), " bits");
    return narrowed;
}

#define TAVRIN_NARROWING(Name, Target)                                                                                 \
    template <typename Source>                                                                                         \
    Target Name(Source value, unsigned line = __builtin_LINE())                                                        \
    {                                                                                                                  \
        return Narrow<Target>(value, line);                                                                            \
    }
TAVRIN_NARROWING(Char, cl_char)
TAVRIN_NARROWING(Short, cl_short)
TAVRIN_NARROWING(Int, cl_int)
TAVRIN_NARROWING(UInt, cl_uint)
#undef TAVRIN_NARROWING

// A row pitch or a depth, from 1 to 65536 elements, as a `short` argument. Programs read it with unpack_extent().
inline cl_short PackedExtent(size_t elements, unsigned line = __builtin_LINE())
{
    constexpr size_t kLargest = 65536;
    if (elements == 0 || elements > kLargest)
        DlSystem::Raise({DlSystem::ErrorCode::GpuKernelParamInvalid, line}, "Extent ", elements,
                        " does not fit a kernel argument of 16 bits");
    return static_cast<cl_short>(elements % kLargest);
}

// Where batch element `index` starts in a packed buffer. Programs index with int, so its end must fit one too.
inline cl_int ElementOffset(size_t index, size_t elementSize, unsigned line = __builtin_LINE())
{
    return Int((index + 1) * elementSize, line) - Int(elementSize, line);
}

// Sets consecutive arguments and checks each status. It takes only types that OpenCL C has, so a size_t or a bool
// does not compile until it has been narrowed. A tuple stands for its members, and nullptr for no buffer.
class ArgumentSetter {
public:
    explicit ArgumentSetter(cl::Kernel& kernel, size_t firstIndex = 0) : m_Kernel(kernel), m_Index(firstIndex) {}

    template <typename... Arguments>
    ArgumentSetter& Add(const Arguments&... arguments)
    {
        (Set(arguments), ...);
        return *this;
    }

    size_t NextIndex() const { return m_Index; }

private:
    template <typename Scalar>
    std::enable_if_t<std::is_arithmetic_v<Scalar>> Set(Scalar value)
    {
        static_assert(sizeof(Scalar) <= sizeof(cl_int) && !std::is_same_v<Scalar, bool>, "narrow it: Short(), Int()");
        SetBytes(sizeof value, &value);
    }

    template <typename... Members>
    void Set(const std::tuple<Members...>& members)
    {
        std::apply([this](const auto&... member) { this->Add(member...); }, members);
    }

    void Set(const cl::Memory& memory) { SetMemory(memory()); }
    void Set(const IGPUTensor& tensor);
    void Set(const IGPUTensor* optionalBuffer);
    void Set(const cl::LocalSpaceArg& local) { SetBytes(local.size_, nullptr); }

    void SetMemory(cl_mem memory) { SetBytes(sizeof(cl_mem), &memory); }
    void SetBytes(size_t size, const void* value);

    cl::Kernel& m_Kernel;
    size_t m_Index;
};

// SetArguments(kernel, Input(0), Output(0), Short(width), m_Scale), in the order of the program's parameters.
// Arguments that only some programs have can follow through the result's Add().
template <typename... Arguments>
ArgumentSetter SetArguments(cl::Kernel& kernel, const Arguments&... arguments)
{
    return ArgumentSetter(kernel).Add(arguments...);
}

} // namespace DnnRuntime
