/*
 * Checks user buffers as views of caller memory: their sizes and strides in bytes, the copies to
 * and from packed floats, and the factory that picks a buffer type. Unsuitable layouts make a copy
 * return false and leave the destination untouched, whereas an unsupported kind of copy raises an
 * error. The factory reports a refusal by a null pointer and the last error.
 */
#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "DnnRuntime/tensors/UserBufferFactory.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

#include <numeric>

namespace DnnRuntime {
namespace {

using DlSystem::Dims;
using DlSystem::Precision;
using testing::Each;
using testing::ElementsAre;
using vtu::DlSystem::TensorShape;
using vtu::DlSystem::UserBufferEncoding;
using vtu::DlSystem::UserBufferSource;

TEST(UniformUserBuffer, IsPackedInItsPrecisionAndCopiesOnlyFloats)
{
    float memory[6] = {1, 2, 3, 4, 5, 6};
    float copy[6] = {};
    UniformUserBuffer halves(memory, {2, 3}, Precision::Float16);
    // Six elements of 2 bytes make 12 bytes, and a row of three makes a stride of 6.
    EXPECT_EQ(halves.getSize(), 12U);
    EXPECT_EQ(halves.getStrides()[0], 6U);
    EXPECT_EQ(halves.getStrides()[1], 2U);
    EXPECT_FALSE(halves.copyToFloat(copy, {2, 3}));
    EXPECT_FALSE(halves.copyFromFloat(copy, {2, 3}));
    EXPECT_THAT(copy, Each(0));

    UniformUserBuffer floats(memory, {2, 3}, Precision::Float32);
    // The tensor works on the array itself and has 4 elements, so the last two of the buffer's six
    // values are not copied.
    CpuFloatTensor tensor({4}, copy);
    EXPECT_TRUE(floats.copyToCpuFloatTensor(tensor));
    EXPECT_THAT(copy, ElementsAre(1, 2, 3, 4, 0, 0));
    EXPECT_RAISES(floats.copyToTf8(nullptr, {1}), 216, "UserBuffer of type uniform does not support copy to Tf8");
}

TEST(UserBufferFloat, FollowsItsStridesInBothDirections)
{
    // Strides are in bytes, and a buffer must reach the end of its last element. With {16, 4} that
    // element starts at 16 + 2 * 4 = 24 and ends at 28, so 28 bytes suffice and 27 do not. The
    // stride of 400 belongs to a dimension of 1 and is never applied. In the wrapping case the
    // third row's offset, 2 * 2^63, becomes 0 in 64 bits.
    const struct {
        Dims dims;
        TensorShape strides;
        size_t size;
        std::vector<float> indices; // of the buffer's elements, in packed order; none when the copy is refused
    } cases[] = {
        {{2, 3}, {12, 4}, 48, {0, 1, 2, 3, 4, 5}},        // packed, in a larger buffer
        {{2, 3}, {16, 4}, 28, {0, 1, 2, 4, 5, 6}},        // padded rows, but no padding behind the last
        {{2, 1, 3}, {4, 400, 8}, 24, {0, 2, 4, 1, 3, 5}}, // transposed
        {{2, 3}, {12, 4}, 20, {}},
        {{2, 3}, {16, 4}, 27, {}},
        {{3, 2}, {size_t{1} << 63, 4}, 48, {}}, // the last row's offset wraps around
        {{6}, {12, 4}, 48, {}},
    };
    for (const auto& [dims, strides, size, indices] : cases) {
        SCOPED_TRACE(DlSystem::JoinText(DlSystem::DimString(dims), " in ", size));
        // Each element holds its own index, so the packed copy spells out which elements were
        // read. All 12 floats, 48 bytes, exist whatever size the buffer is told.
        std::vector<float> memory(12);
        std::iota(memory.begin(), memory.end(), 0.0f);
        UserBufferFloat buffer(memory.data(), size, strides);

        std::vector<float> packed(12, -1.0f);
        std::vector<float> expected = indices;
        // The rest stays at -1, which shows that nothing is written behind the shape, or at all
        // when the copy is refused.
        expected.resize(12, -1.0f);
        EXPECT_EQ(buffer.copyToFloat(packed.data(), dims), !indices.empty());
        EXPECT_EQ(packed, expected);

        // For the way back, -2 marks the elements that must stay untouched, such as the padding
        // between rows.
        std::fill(memory.begin(), memory.end(), -2.0f);
        expected = memory;
        for (const float index : indices)
            expected[static_cast<size_t>(index)] = index;
        EXPECT_EQ(buffer.copyFromFloat(packed.data(), dims), !indices.empty());
        EXPECT_EQ(memory, expected);
    }
}

TEST(UserBufferFloat, LendsItsMemoryOnlyWhenPackedAndLargeEnough)
{
    float memory[] = {1, 2, 3, 4};
    CpuFloatTensor tensor({2});
    EXPECT_FALSE(UserBufferFloat(memory, 4, {4}).copyToCpuFloatTensor(tensor));
    EXPECT_FALSE(UserBufferFloat(nullptr, 8, {4}).copyToCpuFloatTensor(tensor));
    // A stride of 8 skips every other float, so the values have to be copied and the second one is
    // 3.
    ASSERT_TRUE(UserBufferFloat(memory, 16, {8}).copyToCpuFloatTensor(tensor));
    EXPECT_NE(tensor.data(), memory);
    EXPECT_EQ(tensor.data()[1], 3);
    // Packed and exactly large enough, the memory is adopted without a copy. It must then outlive
    // the tensor's use of it.
    ASSERT_TRUE(UserBufferFloat(memory, 8, {4}).copyToCpuFloatTensor(tensor));
    EXPECT_EQ(tensor.data(), memory);
}

TEST(UserBufferFactory, MakesFloatBuffersAndRefusesTheRest)
{
    vtu::DlSystem::UserBufferEncodingFloat floats;
    vtu::DlSystem::UserBufferEncodingUnsigned8Bit bytes;
    UserBufferSource host(UserBuffer::SourceType::CPU);
    UserBufferSource gl(UserBuffer::SourceType::GLBUFFER);
    // A missing source counts as host memory. Size 0 or stride 0 is refused there but accepted for
    // a GL buffer.
    const struct {
        size_t size;
        size_t stride;
        UserBufferEncoding* encoding;
        UserBufferSource* source;
        std::string outcome; // the buffer's type, or a piece of the last error
    } cases[] = {
        {8, 4, &floats, nullptr, "float"},
        {8, 4, &floats, &host, "float"},
        {0, 0, &floats, &gl, "GL"},
        {0, 4, &floats, nullptr, "error_code=241"},
        {8, 4, &bytes, nullptr, "Unimplemented encoding type UNSIGNED8BIT"},
        {8, 0, &floats, &host, "error_code=241"},
        {8, 4, nullptr, nullptr, "Unknown encoding type"},
    };
    for (const auto& [size, stride, encoding, source, outcome] : cases) {
        const auto buffer = UserBufferFactory().createUserBuffer(nullptr, size, {stride}, encoding, source);
        if (buffer)
            EXPECT_EQ(dynamic_cast<UserBuffer&>(*buffer).TypeDesc(), outcome);
        else
            EXPECT_THAT(vtu::DlSystem::getLastErrorString(), testing::HasSubstr(outcome));
    }
    // A GL source does not make up for an encoding other than float.
    EXPECT_EQ(UserBufferFactory().createUserBuffer(nullptr, 8, {4}, &bytes, &gl), nullptr);
}

} // namespace
} // namespace DnnRuntime
