/*
 * Checks tensors stored in OpenCL images, where four consecutive channels share a pixel and shapes
 * too wide for the device are folded over several rows. Most tests fill a tensor from the host and
 * read it back as floats, which cannot show a layout that is wrong in both directions. One test
 * therefore computes the place of each channel and compares it with the raw memory. The others
 * deal with weights, refused sizes and types, and the handover between host and GPU.
 */
#include "DnnRuntime/tensors/GPUImageTensor.h"
#include "DnnRuntime/tensors/TensorFixture.h"
#include "core/Error.h"

#include <cfloat>

namespace DnnRuntime {
namespace {

using testing::Each;
using testing::ElementsAre;

// Weights of a precision that the image tensors do not take. ToFloats raises, so a tensor that
// tried to convert them would fail with a different error from the one expected.
class IntegerWeights final : public GpuWeights {
public:
    explicit IntegerWeights(std::vector<int> values) : m_Values(std::move(values)), m_Extent{m_Values.size()} {}

    const void* data() const override { return m_Values.data(); }
    const Dims& extent() const override { return m_Extent; }
    Precision precision() const override { return Precision::Int32; }
    std::vector<float> ToFloats() const override
    {
        DlSystem::Raise(DlSystem::ErrorCode::TensorCastFailed, "The weights are not floats");
    }

private:
    // Has to stay declared before m_Extent, whose initializer reads the size of the vector after
    // the move into this member.
    std::vector<int> m_Values;
    Dims m_Extent;
};

class ImageTensor : public TensorFixture {
protected:
    size_t MaxWidth() const { return m_Context->GetImage2dMaxWidth(); }

    std::vector<Dims> Shapes() const
    {
        // The widths follow the device limit so that folding really happens. 16 channels are four
        // pixels per column, and with MaxWidth() / 2 - 1 columns only two of them fit side by
        // side, so the other two go to the next row.
        return {
            {3, 5, 8},
            {7, 4},
            {12},
            {2, MaxWidth() / 2 - 1, 16}, // folded into two full rows
            {2, MaxWidth() / 2 - 1, 20}, // into four rows, the third short and the last empty
            {4 * MaxWidth() + 4},        // a folded vector with a short last row
        };
    }

    template <typename T>
    void ExpectRoundTrip()
    {
        for (const Dims& dims : Shapes()) {
            SCOPED_TRACE(kElement<T>.name + DlSystem::DimString(dims));
            GPUImageTensorImpl<T> tensor(m_Context, dims, 0);
            FillCounting(tensor, dims);
            // Unmapping hands the values to the image, so the read that follows has to fetch them
            // from there.
            tensor.unmapMemory(false);
            EXPECT_TRUE(Values(*tensor.asFloatTensor()) == Values(Counting(dims)));
            tensor.zeroInit();
            tensor.unmapMemory(false);
            EXPECT_TRUE(Values(*tensor.asFloatTensor()) == Floats(tensor.getSize(), 0.0f));
        }
    }
};

TEST_F(ImageTensor, EveryElementTypeRoundTrips)
{
    ExpectRoundTrip<float>();
    ExpectRoundTrip<half>();
    ExpectRoundTrip<int>();
    ExpectRoundTrip<unsigned int>();
    ExpectRoundTrip<unsigned char>();
}

TEST_F(ImageTensor, PutsEveryChannelWhereKernelsLookForIt)
{
    for (Dims dims : Shapes()) {
        SCOPED_TRACE(DlSystem::DimString(dims));
        const auto tensor = CreateImageTensor(m_Context, dims, CL_FLOAT, HostAccessType::Write);
        // The tensor keeps its full shape while the host gets one channel less. Lowering the
        // dimension before creating the tensor would lose the gap, which has to stay at the zero
        // from zeroInit.
        const size_t channels = --dims.back();
        const CpuFloatTensor host = Counting(dims);
        tensor->zeroInit();
        tensor->copyFrom(&host);
        tensor->unmapMemory(false);

        // A vector has no second-to-last dimension and counts as one column wide.
        const size_t width = DlSystem::IndexBackward(dims, 1, 1);
        const size_t perRow = tensor->getPackedChannelsWidth();
        Floats expected(tensor->getFlattenedHeight() * tensor->getRowPitch());
        for (size_t i = 0; i < host.getSize(); ++i) {
            // Example for {3, 5, 8} with seven host channels and two pixels per column: i = 40 is
            // channel 5 of column 0 in row 1, so it goes to x = 1, y = 1 and the second slot of
            // that pixel.
            const size_t c = i % channels;
            const size_t x = i / channels % width * perRow + c / 4 % perRow;
            const size_t y = i / channels / width * tensor->getPackedChannelsHeight() + c / 4 / perRow;
            // The row pitch counts floats, not pixels or bytes, so only x is multiplied by four.
            expected[y * tensor->getRowPitch() + x * 4 + c % 4] = host.data()[i];
        }

        Floats stored = ReadOnGpu<float>(tensor->getBufferMemory(), expected.size());
        for (size_t i = 0; i < stored.size(); ++i) {
            // Memory between the end of the image row and the pitch is padding with no defined
            // content, so it is cleared before the comparison.
            if (i % tensor->getRowPitch() >= tensor->getFlattenedWidth() * 4)
                stored[i] = 0;
        }
        EXPECT_TRUE(stored == expected);
    }
}

TEST_F(ImageTensor, IntegerImagesSaturateAndKeepTheChannelsThatTheHostLacks)
{
    float values[] = {3.7f, FLT_MAX, -FLT_MAX};
    const CpuFloatTensor host({3}, values);
    GPUImageTensorImpl<int> ints(m_Context, {4}, 0);
    GPUImageTensorImpl<unsigned char> bytes(m_Context, {4}, 0);
    FillCounting(ints, {4});
    FillCounting(bytes, {4});
    ints.copyFrom(&host);
    bytes.copyFrom(&host);
    // Read through the mapped pointer because a float cannot hold INT32_MAX exactly. The 4 comes
    // from the earlier fill: a host tensor with fewer channels leaves the remaining ones alone.
    EXPECT_THAT(std::vector(ints.getMappedPtr(), ints.getMappedPtr() + 4), ElementsAre(3, INT32_MAX, INT32_MIN, 4));
    EXPECT_THAT(Values(*bytes.asFloatTensor()), ElementsAre(3, 255, 0, 4));
}

TEST_F(ImageTensor, TakesWeightsRowByRowAndZeroesTheRest)
{
    GPUImageTensorImpl<half> matrix(m_Context, {3, 1, 4}, 0);
    for (const Precision precision : {Precision::Float32, Precision::Float16}) {
        // Filled again for each precision, so the zeros in the fourth channel and the third row
        // must come from this copy.
        FillCounting(matrix, {3, 1, 4});
        matrix.copyFrom(*CountingWeights({2, 3}, precision), nullptr);
        EXPECT_FALSE(matrix.isMapped());
        EXPECT_THAT(Values(*matrix.asFloatTensor()), ElementsAre(1, 2, 3, 0, 4, 5, 6, 0, 0, 0, 0, 0));
    }

    GPUImageTensorImpl<float> vector(m_Context, {8}, 0);
    FillCounting(vector, {8});
    // In a vector the rows of the weights follow each other without a gap, unlike in the matrix
    // above.
    vector.copyFrom(*CountingWeights({2, 3}), nullptr);
    EXPECT_THAT(Values(*vector.asFloatTensor()), ElementsAre(1, 2, 3, 4, 5, 6, 0, 0));
}

TEST_F(ImageTensor, TakesTransformedWeights)
{
    constexpr size_t kRows = 47; // enough for several batches of the writer, and a part of one
    GPUImageTensorImpl<half> tensor(m_Context, {kRows, 3, 4}, 0);
    FillCounting(tensor, {kRows, 3, 4});
    // Twelve is one image row of 3 * 4 elements, so each row of nine weights starts a new row and
    // ends in three zeros. Weight 9, for example, lands at element 12.
    PadWeights2D pad(12);
    tensor.copyFrom(*CountingWeights({kRows, 9}), &pad);

    const CpuFloatTensor weights = Counting({kRows, 9});
    Floats expected(kRows * 12);
    for (size_t i = 0; i < weights.getSize(); ++i)
        expected[i / 9 * 12 + i % 9] = weights.data()[i];
    EXPECT_EQ(Values(*tensor.asFloatTensor()), expected);
}

TEST_F(ImageTensor, RefusesDataThatDoesNotFit)
{
    GPUImageTensorImpl<float> tensor(m_Context, {2, 2, 4}, 0);
    // Only the last dimension may be smaller than the tensor's. {1, 2, 4} has fewer rows and is
    // refused, although its data would fit.
    for (const Dims& dims : {Dims{2, 2, 5}, Dims{1, 2, 4}, Dims{2, 4}, Dims{}})
        EXPECT_RAISES(FillCounting(tensor, dims), 811, "imcompatible with GPU tensor dimensions {2, 2, 4}");
    EXPECT_RAISES(tensor.copyFrom(nullptr), ErrorCode::GpuBufferNotFound);
    // The types are not symmetric: a float image refuses half weights, while a half image takes
    // both precisions.
    EXPECT_RAISES(tensor.copyFrom(*CountingWeights({4}, Precision::Float16), nullptr), 201, "type float can only copy");
    EXPECT_FALSE(tensor.isMapped());
    GPUImageTensorImpl<half> halves(m_Context, {2, 2, 4}, 0);
    EXPECT_RAISES(halves.copyFrom(IntegerWeights({1, 2}), nullptr), 201, "type half can only copy float or half");
    EXPECT_TRUE(halves.isMapped());

    // The first has three rows for an image of two, the second nine weights for rows of 2 * 4 = 8
    // elements.
    for (const Dims& dims : {Dims{3, 2}, Dims{2, 9}})
        EXPECT_RAISES(tensor.copyFrom(*CountingWeights(dims), nullptr), 811, "do not fit");
    for (SingleWrite write : {SingleWrite(3, 0, 0), {0, 2, 0}, {-1, 0, 8}})
        EXPECT_RAISES(tensor.copyFrom(*CountingWeights({3}), &write), 811, "Cannot place weight");

    GPUImageTensorImpl<float> folded(m_Context, {4 * MaxWidth() + 4}, 0);
    // Two weights would easily fit; it is the folding that rules out the copy.
    EXPECT_RAISES(folded.copyFrom(*CountingWeights({2}), nullptr), 811, "folded");
}

TEST_F(ImageTensor, RefusesImagesThatTheDeviceCannotHold)
{
    const size_t maxHeight = m_Context->GetImage2dMaxHeight();
    GPUImage image(m_Context);
    // Both sizes are zero here, and the message shows that the width is checked first.
    EXPECT_RAISES(image.init(0, 0, CL_FLOAT, 0), 811, "Width of GPU image must be non-zero.");
    EXPECT_RAISES(image.init(1, 0, CL_FLOAT, 0), 811, "Height of GPU image must be non-zero.");
    EXPECT_RAISES(image.init(MaxWidth() + 1, 1, CL_FLOAT, 0), 811, DlSystem::JoinText("Width: ", MaxWidth() + 1));
    EXPECT_RAISES(CreateImageTensor(m_Context, {maxHeight + 1, 1, 4}, CL_FLOAT, HostAccessType::Read), 811,
                  DlSystem::JoinText("Height: ", maxHeight + 1, " > ", maxHeight, " (GPU limit). "));
    EXPECT_RAISES(CreateImageTensor(m_Context, {4}, CL_SIGNED_INT16, HostAccessType::Read), 201, "templatized");
}

TEST_F(ImageTensor, ShowsWhatTheGpuWroteOnceItIsRemapped)
{
    const auto tensor = CreateImageTensor(m_Context, {2, 3, 4}, CL_FLOAT, HostAccessType::Read);
    // The tensor has to be mapped before the run, so that remapMemory has a mapping to restore.
    tensor->mapMemory(false);

    tensor->unmapMemory(true);
    // Two rows of the full pitch cover the padding as well, so all 24 elements are 5 wherever the
    // rows begin.
    WriteOnGpu(tensor->getBufferMemory(), Floats(2 * tensor->getRowPitch(), 5));
    tensor->remapMemory(true);
    // The remap may still be under way, and the values can be read only after the GPU has
    // finished.
    m_Context->WaitForGPUCompletion();
    EXPECT_TRUE(tensor->isMapped());
    EXPECT_THAT(Values(*tensor->asFloatTensor()), Each(5));
}

} // namespace
} // namespace DnnRuntime
