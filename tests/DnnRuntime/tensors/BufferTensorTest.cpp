/*
 * Moves values into OpenCL buffer tensors from host tensors, user buffers and weights, then checks
 * what arrived and what is refused. Results are read in two ways: through float views on the host,
 * or as raw elements with ReadOnGpu, which bypasses the conversion back to float. Host writes land
 * in mapped memory, so the tests unmap the tensor before they touch its OpenCL memory. The context
 * comes from the fixture, and the last test gives it up while tensors still exist.
 */
#include "DnnRuntime/tensors/GPUBufferTensor.h"
#include "DnnRuntime/tensors/TensorFixture.h"
#include "DnnRuntime/tensors/UserBufferFactory.h"

#include <cmath>

namespace DnnRuntime {
namespace {

using testing::Each;
using testing::ElementsAre;

class BufferTensor : public TensorFixture {
protected:
    // Reads the stored elements of type T straight from the GPU, so a wrong conversion on the way
    // in cannot be hidden by one on the way back.
    template <typename T>
    std::vector<T> Convert(Floats values)
    {
        GPUBufferTensorImpl<T> tensor(m_Context, {values.size()}, 0);
        const CpuFloatTensor host({values.size()}, values.data());
        tensor.copyFrom(&host);
        tensor.unmapMemory(false);
        return ReadOnGpu<T>(tensor.getMemory(), values.size());
    }

    template <typename T>
    void ExpectRoundTrip(Precision precision)
    {
        SCOPED_TRACE(precision);
        // The inputs are small whole numbers that half and the 16-bit integers hold exactly, so
        // the checks can compare bytes instead of allowing a tolerance.
        const Dims dims{3, 5, 7};
        std::vector<T> in;
        for (const float value : Values(Counting(dims)))
            in.push_back(static_cast<T>(value));
        std::vector<T> out(in.size());
        UniformUserBuffer source(in.data(), dims, precision);
        UniformUserBuffer destination(out.data(), dims, precision);

        GPUBufferTensorImpl<T> tensor(m_Context, dims, 0);
        ASSERT_TRUE(tensor.copyFromUserBuffer(source));
        tensor.unmapMemory(false);
        // Comparing the GPU's bytes before the copy back catches two conversions that would cancel
        // each other out.
        EXPECT_EQ(std::memcmp(ReadOnGpu<T>(tensor.getMemory(), in.size()).data(), in.data(), source.getSize()), 0);
        ASSERT_TRUE(tensor.copyToUserBuffer(destination));
        EXPECT_EQ(std::memcmp(out.data(), in.data(), source.getSize()), 0);

        // A user buffer without memory, or with 104 elements for the tensor's 105, has to raise in
        // both directions. That differs from a float tensor given the wrong precision, which only
        // returns false.
        UniformUserBuffer unset(nullptr, dims, precision);
        UniformUserBuffer tooSmall(out.data(), {in.size() - 1}, precision);
        for (UserBuffer* unusable : {&unset, &tooSmall}) {
            EXPECT_RAISES(tensor.copyFromUserBuffer(*unusable), ErrorCode::TensorCastFailed);
            EXPECT_RAISES(tensor.copyToUserBuffer(*unusable), ErrorCode::TensorCastFailed);
        }
    }
};

TEST_F(BufferTensor, EveryElementTypeRoundTripsThroughUserBuffers)
{
    ExpectRoundTrip<float>(Precision::Float32);
    ExpectRoundTrip<half>(Precision::Float16);
    ExpectRoundTrip<int>(Precision::Int32);
    ExpectRoundTrip<unsigned int>(Precision::UInt32);
    ExpectRoundTrip<short>(Precision::Int16);
    ExpectRoundTrip<unsigned short>(Precision::UInt16);
}

TEST_F(BufferTensor, ConvertsHostFloats)
{
    const Floats values{-2.7f, 40000.0f, 1e20f, -1e20f, NAN};
    // Conversion to 32 bits cuts off the fraction, clamps at the ends of the range and turns NAN
    // into 0.
    EXPECT_THAT(Convert<int>(values), ElementsAre(-2, 40000, INT32_MAX, INT32_MIN, 0));
    EXPECT_THAT(Convert<unsigned int>(values), ElementsAre(0, 40000, UINT32_MAX, 0, 0));
    // Shorts do not clamp at their own limits. The results match a clamp to 32 bits that keeps the
    // low 16: 40000 becomes 40000 - 65536 = -25536, INT32_MAX ends in 0xFFFF and gives -1, and
    // INT32_MIN ends in zeros.
    EXPECT_THAT(Convert<short>(values), ElementsAre(-2, -25536, -1, 0, 0));
    EXPECT_THAT(Convert<unsigned short>(values), ElementsAre(0, 40000, 65535, 0, 0));

    std::vector<uint16_t> bits;
    for (const half value : Convert<half>({1.0f, 1e20f, 2049.0f, 2051.0f}))
        bits.push_back(value.bits);
    // Above 2048 neighbouring halves are 2 apart, so both odd inputs are ties and go to the even
    // mantissa: 2049 down to 2048 (0x6800), 2051 up to 2052 (0x6802). 1e20 overflows to infinity,
    // 0x7C00.
    EXPECT_THAT(bits, ElementsAre(0x3C00, 0x7C00, 0x6800, 0x6802));
}

TEST_F(BufferTensor, TakesHostTensorsOfItsSizeOrShorterVectors)
{
    GPUBufferTensorImpl<float> vector(m_Context, {4}, 0);
    vector.zeroInit();
    // A one-dimensional tensor accepts a shorter source if at most one of its dimensions differs
    // from 1. The elements after it are kept, hence the 0 left by zeroInit.
    FillCounting(vector, {1, 1, 3});
    EXPECT_THAT(Values(*vector.asFloatTensor()), ElementsAre(1, 2, 3, 0));
    EXPECT_RAISES(FillCounting(vector, {1, 5}), 802, "sizes are not compatible");
    // The count of four would fit, but the source has two dimensions larger than 1 and so is not a
    // vector.
    EXPECT_RAISES(FillCounting(vector, {2, 2}), 802, "sizes are not compatible");
    const unsigned char bytes[9] = {};
    // The nine bytes set the count, not the shape {4}. A check of the dimensions alone would let
    // this source run past the end of the buffer.
    const CpuFloatTensor longerThanItsShape({4}, 9, bytes);
    EXPECT_RAISES(vector.copyFrom(&longerThanItsShape), 802, "sizes are not compatible");
    EXPECT_RAISES(vector.copyFrom(nullptr), ErrorCode::GpuBufferNotFound);

    GPUBufferTensorImpl<float> matrix(m_Context, {3, 2}, 0);
    // For a matrix only the element count has to agree: {2, 3} fills {3, 2} because both hold six,
    // while {2, 2} holds four and is refused.
    FillCounting(matrix, {2, 3});
    EXPECT_RAISES(FillCounting(matrix, {2, 2}), 802, "size does not match");
}

TEST_F(BufferTensor, AnExplicitCountComesInWholeAndGoesOutInTheDimensions)
{
    // Each buffer holds six elements whatever its dims say. shape is what the host should see: the
    // dims themselves if they fit into six, otherwise one flat dimension.
    const struct {
        Dims dims;
        Dims shape;
    } cases[] = {
        {{2, 2, 1}, {2, 2, 1}}, // two planes under the dimensions of the first
        {{2, 2, 3}, {6}},       // dimensions that would address more than the buffer
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(DlSystem::DimString(c.dims));
        Floats in = Values(Counting({6}));
        // Marks the end of the elements that the shape covers: four of six in the first case, all
        // six in the second.
        const auto shapedEnd = in.begin() + static_cast<ptrdiff_t>(DlSystem::DimSize(c.shape));

        GPUBufferTensorImpl<float> frame(m_Context, c.dims, 6, 0);
        UniformUserBuffer source(in.data(), {6}, Precision::Float32);
        ASSERT_TRUE(frame.copyFromUserBuffer(source));
        const auto host = frame.asFloatTensor();
        EXPECT_EQ(host->getDimensions(), c.shape);
        EXPECT_EQ(Values(*host), Floats(in.begin(), shapedEnd));

        // The -1 filler shows how far the copy out reaches. In the first case the result is 1, 2,
        // 3, 4, -1, -1, although the destination has room for six.
        Floats out(6, -1.0f);
        Floats shapedThenUntouched(in.begin(), shapedEnd);
        shapedThenUntouched.resize(6, -1.0f);
        UniformUserBuffer destination(out.data(), {6}, Precision::Float32);
        ASSERT_TRUE(frame.copyToUserBuffer(destination));
        EXPECT_EQ(out, shapedThenUntouched);

        // zeroInit also stops at the shape, so the first case leaves 0, 0, 0, 0, 5, 6 in the
        // buffer. That the 5 and 6 are there proves that the copy in took the whole count.
        Floats zeroedThenKept = in;
        std::fill(zeroedThenKept.begin(), zeroedThenKept.begin() + (shapedEnd - in.begin()), 0.0f);
        frame.zeroInit();
        frame.unmapMemory(false);
        EXPECT_EQ(ReadOnGpu<float>(frame.getMemory(), 6), zeroedThenKept);
    }
}

TEST_F(BufferTensor, ReadsBackWithoutPadding)
{
    GPUBufferTensorImpl<half> tensor(m_Context, {2, 2, 4}, 0);
    FillCounting(tensor, {2, 2, 4});

    // A destination without dimensions takes on those of the tensor.
    CpuFloatTensor empty;
    tensor.copyToFloatTensor(empty);
    EXPECT_EQ(empty.getDimensions(), tensor.getDimensions());
    EXPECT_EQ(Values(empty), Values(Counting({16})));

    // The view has to outlive the converted copy that it is cut from, whose memory the next copy would take.
    const auto firstRow = tensor.asFloatTensorWithDims({1, 2, 4});
    // A smaller view takes the front of each row and skips the rest. Rows are four elements apart,
    // so two channels give 1, 2, then 5, 6; planes are eight apart, so the second one starts at 9.
    EXPECT_THAT(Values(*tensor.asFloatTensorWithDims({2, 2, 2})), ElementsAre(1, 2, 5, 6, 9, 10, 13, 14));
    EXPECT_THAT(Values(*tensor.asFloatTensorWithDims({2, 1, 3})), ElementsAre(1, 2, 3, 9, 10, 11));
    EXPECT_THAT(Values(*tensor.asFloatTensorWithDims({2, 1, 4})), ElementsAre(1, 2, 3, 4, 9, 10, 11, 12));
    // Clearing the tensor and converting it again would overwrite firstRow if the view shared its
    // memory with the new copy.
    tensor.zeroInit();
    tensor.asFloatTensor();
    EXPECT_EQ(Values(*firstRow), Values(Counting({8})));

    // Each dimension is checked by itself. {1, 3, 2} needs only six of the sixteen elements but
    // asks for three rows where there are two.
    for (const Dims& oversized : {Dims{3, 2, 4}, Dims{1, 1, 5}, Dims{1, 3, 2}, Dims{1, 3, 4}, Dims{}})
        EXPECT_RAISES(tensor.asFloatTensorWithDims(oversized), ErrorCode::GpuTensorDimsInvalid);
}

TEST_F(BufferTensor, TakesWeightsOfEitherPrecision)
{
    for (const Precision precision : {Precision::Float32, Precision::Float16}) {
        GPUBufferTensorImpl<float> floats(m_Context, {2, 2, 2}, 0);
        GPUBufferTensorImpl<half> halves(m_Context, {2, 2, 2}, 0);
        for (IGPUTensor* tensor : std::initializer_list<IGPUTensor*>{&floats, &halves}) {
            // Old values in all eight places make the zeros after the five weights proof that the
            // copy cleared the tail.
            FillCounting(*tensor, {8});
            tensor->copyFrom(*CountingWeights({5}, precision), nullptr);
            EXPECT_FALSE(tensor->isMapped());
            EXPECT_THAT(Values(*tensor->asFloatTensor()), ElementsAre(1, 2, 3, 4, 5, 0, 0, 0));

            // Padding to four turns the rows 1, 2, 3 and 4, 5, 6 into 1, 2, 3, 0 and 4, 5, 6, 0.
            PadWeights2D pad(4);
            tensor->copyFrom(*CountingWeights({2, 3}, precision), &pad);
            EXPECT_THAT(Values(*tensor->asFloatTensor()), ElementsAre(1, 2, 3, 0, 4, 5, 6, 0));

            // Channel 7 lies beyond its row but is still the last of the eight elements, so the
            // buffer accepts it. The other values survive, because a copy with a transform leaves
            // alone what the transform does not write.
            SingleWrite pastItsRow(0, 0, 7);
            tensor->copyFrom(*CountingWeights({1}, precision), &pastItsRow);
            EXPECT_THAT(Values(*tensor->asFloatTensor()), ElementsAre(1, 2, 3, 0, 4, 5, 6, 1));
        }
    }
}

TEST_F(BufferTensor, RefusesWeightsThatDoNotFit)
{
    GPUBufferTensorImpl<float> tensor(m_Context, {2, 2, 2}, 0);
    EXPECT_RAISES(tensor.copyFrom(*CountingWeights({9}), nullptr), ErrorCode::GpuTensorDimsInvalid);
    // A position is refused for a negative index even if a large channel would bring the sum back
    // into the buffer. With 2^62 as the second index, multiplying by a row of four elements gives
    // 2^64, which wraps to 0 in a 64-bit size_t, so a check on the product alone would pass.
    for (SingleWrite write : {SingleWrite(3, 0, 0), {0, 2, 0}, {0, 1, 4}, {-1, 0, 8}, {0, size_t{1} << 62, 0}})
        EXPECT_RAISES(tensor.copyFrom(*CountingWeights({3}), &write), ErrorCode::GpuTensorDimsInvalid);
    PadWeights2D pad(4);
    EXPECT_RAISES(tensor.copyFrom(*CountingWeights({3}), &pad), 811, "expected input rank 2");
}

TEST_F(BufferTensor, IntegerTensorsKeepTheBitsOfWeightsOfTheirWidth)
{
    GPUBufferTensorImpl<int> tensor(m_Context, {2}, 0);
    tensor.copyFrom(*CountingWeights({1}), nullptr);
    // 0x3F800000 is the bit pattern of 1.0f: the weight is stored unconverted, and the element
    // without a weight becomes 0. Half weights have two bytes for an element of four, so their
    // bits cannot be kept.
    EXPECT_THAT(ReadOnGpu<int>(tensor.getMemory(), 2), ElementsAre(0x3F800000, 0));
    EXPECT_RAISES(tensor.copyFrom(*CountingWeights({2}, Precision::Float16), nullptr), 201, "same width");
}

TEST_F(BufferTensor, RefusesCopiesBetweenTypes)
{
    const auto create = [&](cl_channel_type type) {
        return CreateBufferTensor(m_Context, {2}, type, HostAccessType::Write);
    };
    float memory[2] = {};
    UniformUserBuffer floats(memory, {2}, Precision::Float32);
    // Four halves take the same eight bytes as two floats, so the float tensor turns them down for
    // their precision and not for their size.
    UniformUserBuffer halves(memory, {4}, Precision::Float16);
    CpuFloatTensor host;

    EXPECT_FALSE(create(CL_FLOAT)->copyFromUserBuffer(halves));
    EXPECT_FALSE(create(CL_FLOAT)->copyToUserBuffer(halves));
    EXPECT_RAISES(create(CL_HALF_FLOAT)->copyFromUserBuffer(floats), 201, "type half can only copy from uniform");
    EXPECT_RAISES(create(CL_SIGNED_INT16)->copyToUserBuffer(halves), 201, "type int16 can only copy to uniform");
    EXPECT_RAISES(create(CL_SIGNED_INT32)->asFloatTensor(), 201, "type i can't be expressed");
    EXPECT_RAISES(create(CL_SIGNED_INT32)->copyToFloatTensor(host), 201, "type int32 can't be expressed");
    // The factory does not offer this type, although the template itself works with unsigned short
    // in the round trip above.
    EXPECT_RAISES(create(CL_UNSIGNED_INT16), 201, "can't be templatized");
    EXPECT_RAISES(GPUBufferTensorImpl<half>(m_Context, {2}, 0).copyFromGLBuffer(1, 4), 201, "fp16 can't copy from GL");

    // The context shares nothing with GL.
    UserBufferGLBufferFloat gl(memory, sizeof(memory), {4});
    EXPECT_RAISES(create(CL_FLOAT)->copyFromUserBuffer(gl), ErrorCode::GpuOpenClFunctionFailed);
    // OpenCL does not allow a buffer of zero bytes and answers with CL_INVALID_BUFFER_SIZE, which
    // is -61.
    EXPECT_RAISES(CreateBufferTensor(m_Context, {0}, CL_FLOAT, HostAccessType::Read), 809, "OpenCL Error (-61)");
}

TEST_F(BufferTensor, ComesBackAfterARunOnlyIfTheHostHadIt)
{
    const auto tensor = CreateBufferTensor(m_Context, {4}, CL_FLOAT, HostAccessType::Read);
    // Stands in for one inference: hand the memory to the GPU, let it write, take it back and
    // wait. The wait has to come before any read of the mapped values.
    const auto run = [&](float result) {
        tensor->unmapMemory(true);
        WriteOnGpu(tensor->getMemory(), Floats(4, result));
        tensor->remapMemory(true);
        tensor->waitForCompletion();
        return tensor->isMapped();
    };

    // Nothing had mapped the tensor before the first run, so it stays unmapped. Reading the values
    // then maps it, which is why the second run returns it mapped and the read after that needs
    // the new contents to be visible already.
    EXPECT_FALSE(run(1));
    EXPECT_THAT(Values(*tensor->asFloatTensor()), Each(1));
    EXPECT_TRUE(run(2));
    EXPECT_THAT(Values(*tensor->asFloatTensor()), Each(2));
    tensor->unmapMemory(false);
    EXPECT_FALSE(run(3));
}

TEST_F(BufferTensor, CanOutliveItsContextWhileMapped)
{
    auto mapped = CreateBufferTensor(m_Context, {4}, CL_FLOAT, HostAccessType::Write);
    const auto unmapped = CreateBufferTensor(m_Context, {4}, CL_FLOAT, HostAccessType::Write);
    mapped->mapMemory(false);
    // The tensors do not keep the context alive, so from here on mapping, unmapping and creating
    // have to raise.
    m_Context.reset();

    EXPECT_RAISES(mapped->unmapMemory(false), ErrorCode::GpuContextNotSet);
    // A failed unmap must not change the state, or the tensor would forget that it still holds a
    // mapping.
    EXPECT_TRUE(mapped->isMapped());
    EXPECT_RAISES(unmapped->mapMemory(false), ErrorCode::GpuContextNotSet);
    EXPECT_RAISES(CreateBufferTensor(m_Context, {4}, CL_FLOAT, HostAccessType::Write), ErrorCode::GpuContextNotSet);
    // Destroys the tensor inside the test body, while it is mapped and the context is gone. The
    // destructor has to cope with that without raising.
    mapped.reset();
}

} // namespace
} // namespace DnnRuntime
