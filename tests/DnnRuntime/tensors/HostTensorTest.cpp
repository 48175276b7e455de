/*
 * Covers float tensors in host memory: the layout derived from their dimensions, who owns the
 * elements, and the serialized form. A tensor may own its storage, view an array of the caller or
 * share the data of a span, and the tests tell these apart by changing or releasing the source.
 * The last test checks the aligned buffer by itself.
 */
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "core/Span.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

#include <sstream>

namespace DnnRuntime {
namespace {

using DlSystem::Dims;
using DlSystem::ErrorCode;
using testing::ElementsAre;

std::vector<float> Iterate(const IPlatformTensor& tensor)
{
    return {tensor.cbegin(), tensor.cend()};
}

TEST(HostTensor, DerivesCountAndStridesFromDimensions)
{
    // A stride is the product of the dimensions after it, so {2, 3, 4} gives 12, 4, 1, and a zero
    // only affects the strides before it. nonTrivial counts dimensions other than 1, zero
    // included, but is 1 for a shape made of ones.
    const struct {
        Dims dims;
        size_t size;
        Dims strides;
        size_t nonTrivial;
    } cases[] = {
        {{2, 3, 4}, 24, {12, 4, 1}, 3},
        {{1, 5, 1, 3}, 15, {15, 3, 3, 1}, 2},
        {{1, 1, 1}, 1, {1, 1, 1}, 1},
        {{2, 0, 3}, 0, {0, 3, 1}, 2},
        {{}, 0, {}, 0},
    };
    for (const auto& [dims, size, strides, nonTrivial] : cases) {
        SCOPED_TRACE(DlSystem::DimString(dims));
        const CpuFloatTensor tensor(dims);
        EXPECT_EQ(tensor.getStrides(), strides);
        EXPECT_EQ(Iterate(tensor), std::vector<float>(size, 0.0f));
        EXPECT_EQ(tensor.cend() - tensor.cbegin(), static_cast<std::ptrdiff_t>(size));
        EXPECT_EQ(tensor.data() == nullptr, size == 0);
        // A null pointer counts as aligned here, so the check also holds for the empty shapes.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tensor.data()) % 64, 0U);
        EXPECT_EQ(DimNonTrivial(dims), nonTrivial);
        EXPECT_EQ(DimNonTrivial(tensor.getShape()), nonTrivial);
    }
}

TEST(HostTensor, DeepCopyWritesThroughAViewOnlyWhenTheDimensionsAgree)
{
    float values[] = {1, 2, 3};
    float viewed[] = {0, 0};
    CpuFloatTensor view({2}, viewed);

    const CpuFloatTensor two({2}, values);
    view.deepCopy(&two);
    EXPECT_THAT(viewed, ElementsAre(1, 2));

    // The changed first value shows where the second copy goes. Its dimensions differ from the
    // view's, so the tensor lets go of the caller's array, which must keep its 1.
    values[0] = 7;
    const CpuFloatTensor three({3}, values);
    view.deepCopy(&three);
    EXPECT_THAT(Iterate(view), ElementsAre(7, 2, 3));
    EXPECT_THAT(viewed, ElementsAre(1, 2));
}

TEST(HostTensor, TakesItsCountFromBytesButCoversItsDimensions)
{
    const unsigned char bytes[] = {0, 128, 255};
    // Iteration covers the three bytes, but the storage has room for all 1600 elements, and those
    // without a byte are zero.
    const CpuFloatTensor tensor({40, 40}, 3, bytes);
    EXPECT_THAT(Iterate(tensor), ElementsAre(0, 128, 255));
    EXPECT_EQ(tensor.data()[40 * 40 - 1], 0.0f);
}

TEST(HostTensor, KeepsASpansDataAlive)
{
    const float values[] = {1, 2};
    auto span = std::make_shared<DlSystem::FloatSpan>(Dims{2}, values, 2);
    // A weak pointer does not keep the data alive itself, so lock succeeds after the reset only if
    // the tensor shares ownership.
    const std::weak_ptr<float> data = span->data();
    const CpuFloatTensor tensor(span);
    span.reset();
    EXPECT_EQ(tensor.data(), data.lock().get());
    EXPECT_THAT(Iterate(tensor), ElementsAre(1, 2));
}

TEST(HostTensor, SerializesItsShapeStridesAndElements)
{
    float values[] = {1.0f, -2.0f};
    std::ostringstream stream;
    CpuFloatTensor({1, 2}, values).serialize(stream);
    // The last six words are the shape {1, 2}, the strides {2, 1} and the bits of 1.0 and -2.0.
    const uint32_t expected[] = {1, 2, 1, 2, 2, 1, 0x3F800000, 0xC0000000};
    EXPECT_EQ(stream.str(), std::string(reinterpret_cast<const char*>(expected), sizeof(expected)));

    EXPECT_RAISES(HostTensor<float>({2}).serialize(stream), ErrorCode::IterationNotSupported);
}

TEST(AlignedBuffer, RefusesASizeThatWouldWrapAround)
{
    AlignedBuffer<float> buffer;
    // Adding the alignment of 16 to SIZE_MAX - 3 wraps around to 12, so without a check a tiny
    // block would pass for a huge one.
    EXPECT_THROW(buffer.resize(SIZE_MAX - 3, 16), std::bad_alloc);
    EXPECT_EQ(buffer.data(), nullptr);
}

} // namespace
} // namespace DnnRuntime
