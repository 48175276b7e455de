/*
 * Builds host float tensors from a shape, from a shape with raw bytes, or from a serialized
 * stream. Each overload does its work in a lambda that Guarded runs, so an exception turns into a
 * log line and a null result instead of leaving a noexcept function. A stream has to be consumed
 * in the order in which it was written: ReadDimensions takes the header up to the strides, and
 * ReadElements then starts exactly at the first float.
 */
#include "DnnRuntime/tensors/TensorFactory.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/TensorStream.h"
#include "Infrastructure/Logging/Log.h"
#include "core/Error.h"

#include <algorithm>

namespace DnnRuntime {
namespace {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using DlSystem::Raise;
using vtu::DlSystem::TensorShape;
using TensorPtr = TensorFactory::TensorPtr;

constexpr auto kReadFailed = ErrorCode::TensorFileReadFailed;
// Keeps the size in bytes within ptrdiff_t. With 64-bit sizes and 4-byte floats the limit is 2^61
// - 1 elements.
constexpr size_t kMaxElements = PTRDIFF_MAX / sizeof(float);
// One step reads 64 KiB of 4-byte floats.
constexpr size_t kElementsPerRead = 16384;

Dims DimsOf(const TensorShape& shape)
{
    return {shape.getDimensions(), shape.getDimensions() + shape.rank()};
}

bool CheckShape(const TensorShape& shape)
{
    if (TensorFactory::isValidTensorShape(shape))
        return true;
    DEBUG_LOG(DNN_RUNTIME, ERROR, "TensorFactory::createTensor failed with invalid tensor shape.");
    return false;
}

// Reads all that comes before the elements.
Dims ReadDimensions(std::istream& input)
{
    bool ok = true;
    const int32_t version = ReadInt32(input, ok);
    if (!ok)
        Raise(kReadFailed, "Could not read tensor serialization version number");
    if (version != kTensorStreamVersion)
        Raise(kReadFailed, "Unsupported tensor serialization version");

    const int32_t rank = ReadInt32(input, ok);
    if (!ok)
        Raise(kReadFailed, "Could not read number of dimensions when deserializing tensor");

    Dims dims;
    // The list grows as values arrive and nothing is reserved from the rank, so an absurd rank
    // ends at the first failed read, not in a huge allocation.
    for (int32_t axis = 0; axis < rank; ++axis) {
        const int32_t dim = ReadInt32(input, ok);
        if (!ok)
            Raise(kReadFailed, "Could not read dimensions when deserializing tensor");
        // This has to precede the cast, which would turn -1 into the largest size_t.
        if (dim < 0)
            Raise(kReadFailed, "Negative dimension ", dim, " when deserializing tensor");
        dims.push_back(static_cast<size_t>(dim));
    }
    // The product saturates because a plain one can wrap: four dimensions of 65536 make 2^64,
    // which is 0 in 64 bits and would pass as a tiny tensor.
    if (DlSystem::SaturatedProduct(dims) > kMaxElements)
        Raise(kReadFailed, "Dimensions are too large when deserializing tensor");

    // The strides are read only to move the stream on to the elements; their values are dropped.
    for (int32_t axis = 0; axis < rank; ++axis) {
        ReadInt32(input, ok);
        if (!ok)
            Raise(kReadFailed, "Could not read strides when deserializing tensor");
    }
    return dims;
}

// The count is only the stream's claim, so memory grows with the elements that really arrive.
std::vector<float> ReadElements(std::istream& input, size_t count)
{
    std::vector<float> elements;
    while (elements.size() < count) {
        const size_t done = elements.size();
        // A count of 40000 is read as 16384, 16384 and 7232 elements.
        const size_t more = std::min(count - done, kElementsPerRead);
        elements.resize(done + more);
        // A read that ends early sets the stream's fail state, so a partly filled block raises
        // too.
        if (!input.read(reinterpret_cast<char*>(&elements[done]), static_cast<std::streamsize>(more * sizeof(float))))
            Raise(kReadFailed, "Unable to read tensor data from stream");
    }
    return elements;
}

// Turns whatever `create` throws into a log line and an empty result.
template <typename Create>
TensorPtr Guarded(const char* source, Create create)
{
    try {
        return create();
    } catch (const std::exception& error) {
        // The runtime's own exception has recorded itself.
        if (dynamic_cast<const DlSystem::RuntimeException*>(&error) == nullptr)
            DlSystem::SetLastError(ErrorCode::StdLibraryError, __LINE__, error.what());
        DEBUG_LOG(DNN_RUNTIME, ERROR, "TensorFactory::createTensor failed with %s %s", source, error.what());
    } catch (...) {
        DEBUG_LOG(DNN_RUNTIME, ERROR, "TensorFactory::createTensor Unknown exception");
    }
    return nullptr;
}

} // namespace

bool TensorFactory::isValidTensorShape(const TensorShape& shape)
{
    // The rank needs its own test, since an empty shape has no zero to find.
    return shape.rank() != 0 && !DlSystem::HasZero(DimsOf(shape));
}

TensorPtr TensorFactory::createTensor(const TensorShape& shape) noexcept
{
    return Guarded("tensor shape",
                   [&] { return CheckShape(shape) ? std::make_unique<CpuFloatTensor>(DimsOf(shape)) : nullptr; });
}

TensorPtr TensorFactory::createTensor(std::istream& input) noexcept
{
    return Guarded("istream as input", [&] {
        const Dims dims = ReadDimensions(input);
        // All elements are read before the tensor is made, so a truncated stream never yields a
        // partly filled one.
        const std::vector<float> elements = ReadElements(input, DlSystem::DimSize(dims));
        auto tensor = std::make_unique<CpuFloatTensor>(dims);
        std::copy(elements.begin(), elements.end(), tensor->data());
        return tensor;
    });
}

TensorPtr TensorFactory::createTensor(const TensorShape& shape, const unsigned char* data, size_t size) noexcept
{
    return Guarded("tensor shape, data and datasize", [&]() -> TensorPtr {
        if (!CheckShape(shape))
            return nullptr;
        if (data == nullptr) {
            DEBUG_LOG(DNN_RUNTIME, ERROR, "TensorFactory::createTensor failed with null buffer data.");
            return nullptr;
        }
        // The size is not compared with the shape here; it goes to the constructor along with the
        // pointer.
        return std::make_unique<CpuFloatTensor>(DimsOf(shape), size, data);
    });
}

} // namespace DnnRuntime
