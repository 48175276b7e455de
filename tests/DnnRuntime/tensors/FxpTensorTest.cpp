/*
 * Checks how fixed-point tensors turn floats into integer codes and back, by bulk copy and through
 * iterators. An iterator keeps the last value written through it and stores it only later, for
 * example when it moves. Several tests therefore depend on the exact order of writes, moves and
 * reads, and look at the codes directly through data8 or data16.
 */
#include "DnnRuntime/tensors/FxpTensor.h"

#include "DnnRuntime/tensors/CpuFloatTensor.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

namespace DnnRuntime {
namespace {

using DlSystem::FixedPointParms;
using DlSystem::Precision;
using testing::ElementsAre;

std::vector<float> Values(const FxpTensor& tensor)
{
    return {tensor.cbegin(), tensor.cend()};
}

TEST(FxpTensor, RoundsAndSaturatesWhatIsCopiedOrWritten)
{
    float values[] = {0.3F, -1.125F, 100, -1e9F};
    const CpuFloatTensor source({4}, values);
    // Two fractional bits give steps of 0.25. 0.3 * 4 = 1.2 rounds to code 1, or 0.25; -1.125 * 4
    // = -4.5 rounds away from zero to -5, or -1.25. In 8 bits 100 would need code 400 and stops at
    // 127, or 31.75.
    const struct {
        Precision precision;
        uintptr_t alignment;
        std::vector<float> copied;
        std::vector<float> written;
    } cases[] = {
        {Precision::Qmn8, 64, {0.25F, -1.25F, 31.75F, -32}, {0.25F, -1.25F, 31.75F, -32}},
        {Precision::Qmn16, 32, {0.25F, -1.25F, 100, -8192}, {0.25F, -1.25F, 100, -8192}},
        {Precision::Qmn32, 16, {0, 0, 0, 0}, {0.25F, -1.25F, 31.75F, -32}},
    };
    for (const auto& c : cases) {
        FxpTensor tensor({2, 2}, FixedPointParms(2, c.precision));
        EXPECT_EQ(reinterpret_cast<uintptr_t>(tensor.data8()) % c.alignment, 0U);
        tensor.copyFrom(&source);
        EXPECT_EQ(Values(tensor), c.copied);

        tensor.allocateDataBuffer();
        auto element = tensor.begin();
        for (const float value : values)
            *element++ = value;
        EXPECT_TRUE(element == tensor.end());
        EXPECT_EQ(Values(tensor), c.written);
    }

    const FixedPointParms parms(2, Precision::Qmn16);
    EXPECT_RAISES(FxpTensor({5}, parms).copyFrom(&source), 802);
    EXPECT_RAISES(FxpTensor({5}, FixedPointParms(2, Precision::Int32)), 202);
    // 2^63 codes of two bytes make 2^64 bytes, which wraps to 0 in a 64-bit size_t. The allocation
    // has to fail instead of returning a tiny buffer.
    EXPECT_THROW(FxpTensor({size_t{1} << 63}, parms), std::bad_alloc);
    EXPECT_THAT(Values(FxpTensor({}, parms)), ElementsAre());
}

TEST(FxpTensor, AnIteratorStoresItsWriteLaterAndStaysInsideTheCodes)
{
    FxpTensor tensor({3}, FixedPointParms(0, Precision::Qmn16));
    tensor.data16()[0] = 9;
    const auto iterator = tensor.getItrImpl();
    EXPECT_EQ(iterator->getValue(), 9);

    iterator->getReferenceAt(1) = 5;
    iterator->getReferenceAt(2) = 6;
    // Asking for element 2 stored the 5, but the 6 is still held in the iterator, so the tensor
    // shows 0 there.
    EXPECT_THAT(Values(tensor), ElementsAre(9, 5, 0));
    EXPECT_EQ(iterator->clone()->getValue(), 6);
    EXPECT_EQ(iterator->getReference(), 9);

    // The aligned buffer has padding in front of the codes.
    tensor.data16()[-1] = 77;
    // Position -1 is outside the codes: it reads as 0 and drops writes, as does the far index
    // below. Three steps forward lead to element 2, where the 6 has arrived by now.
    iterator->decrement(1);
    EXPECT_EQ(iterator->getValue(), 0);
    iterator->getReference() = 1;
    iterator->getReferenceAt(1 << 30) = 1;
    iterator->increment(3);
    EXPECT_EQ(iterator->getValue(), 6);
    EXPECT_EQ(tensor.data16()[-1], 77);
}

TEST(FxpTensor, AnUnusedCopyOfAnIteratorDoesNotUndoALaterWrite)
{
    FxpTensor tensor({1}, FixedPointParms(0, Precision::Qmn8));
    {
        // mark is copied while the 1 is still pending. The block ends before the check so that the
        // destruction of mark gets its chance to store that 1 over the 2.
        auto element = tensor.begin();
        *element = 1;
        const auto mark = element;
        *element = 2;
        ++element;
    }
    EXPECT_THAT(Values(tensor), ElementsAre(2));
}

TEST(FxpTensor, ReadingKeepsCodesThatWouldNotConvertBack)
{
    FxpTensor tensor({2}, FixedPointParms().SetDeltaOffset(0, 0, 0.5F, 10, Precision::Qmn16));
    tensor.data16()[1] = 3;
    EXPECT_THAT(Values(tensor), ElementsAre(10, 11.5F));
    // A second pass finds out whether the first wrote anything back. Code 3 stands for 3 * 0.5 +
    // 10 = 11.5.
    EXPECT_THAT(Values(tensor), ElementsAre(10, 11.5F));
}

} // namespace
} // namespace DnnRuntime
