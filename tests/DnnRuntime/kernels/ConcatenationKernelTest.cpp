/*
 * Builds one output from two inputs along the channel axis, with a kernel run for each, and checks
 * that the second run keeps what the first wrote. The refusals cover a bad axis and an input that
 * runs past the end of the output.
 */
#include "DnnRuntime/kernels/compute/ConcatenationKernel.h"
#include "support/KernelFixture.h"

namespace test {
namespace {

using namespace DnnRuntime;

// With 3 + 5 channels the second input's padding reaches into the next position, whose first input is already there.
TEST(ConcatenationKernel, UnalignedCopyStaysInsideItsPosition)
{
    for (const Mode mode : kFloatAndHalf) {
        for (const Dims& dims : {Dims{2, 3, 8}, Dims{1, 9000, 8}}) {
            const ContextPtr context = MakeContext(mode);
            const Tensor whole = Distinct(dims);
            std::shared_ptr<IGPUTensor> output;
            for (const auto& [offset, channels] : {std::pair<int, size_t>{0, 3}, {3, 5}}) {
                // The parts are cut from one tensor of distinct values, so a misplaced channel
                // shows.
                const Tensor part = Generate({dims[0], dims[1], channels}, [&, first = offset](const Dims& i) {
                    return whole.At(0, i[0], i[1], i[2] + first);
                });
                const KernelPtr kernel =
                    ConcatenationKernel::Create(context, 2, part.dims, dims, context->ActivationsStorageType(), offset);
                // Both kernels must write to one tensor: the first creates it, and the second is
                // given it before it runs.
                if (!output)
                    output = kernel->CreateOutputTensor(0);
                kernel->SetOutputTensor(output, 0);
                RunKernel(kernel, {part});
            }
            EXPECT_TRUE(Matches(Download(*output), whole)) << mode;
        }
    }
}

TEST(ConcatenationKernel, Refusals)
{
    const ContextPtr context = MakeContext();
    EXPECT_RAISES(ConcatenationKernel::Create(context, 0, {1, 2, 2, 4}, {2, 2, 2, 4}, CL_FLOAT, 1), 807,
                  "Invalid axis");
    // Offset 2 plus size 2 ends at 4, past the output's 3.
    EXPECT_RAISES(ConcatenationKernel::Create(context, 1, {2, 2, 4}, {2, 3, 4}, CL_FLOAT, 2), 807, "does not fit");
}

} // namespace
} // namespace test
