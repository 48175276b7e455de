/*
 * Checks that constant padding sets the input at its leading offsets and the pad value everywhere
 * else, and that kernels refuse arguments out of their range with the expected error code.
 */
#include "DnnRuntime/kernels/layout/PaddingKernels.h"
#include "DnnRuntime/kernels/layout/HwcToHcwConversionKernel.h"
#include "support/KernelFixture.h"

namespace test {
namespace {

using namespace DnnRuntime;

TEST(ConstantPadKernel, SurroundsTheInputWithTheValue)
{
    const struct {
        Dims input;
        Dims output;
        Dims leading;
    } cases[] = {
        {{4}, {10}, {3}},
        {{3, 5}, {5, 9}, {1, 2}},
        {{2, 3, 4}, {5, 3, 7}, {3, 0, 1}},
    };
    for (const auto& c : cases) {
        const Tensor x = Distinct(c.input);
        // Starts as all padding, then the loop overwrites what the shifted input covers. For {3,
        // 5} in {5, 9} with leading {1, 2}, element (2, 4) lands at (3, 6), which leaves one
        // trailing row and two trailing columns.
        Tensor expected = Map(Tensor(c.output), [](double) { return -2.5; });
        ForEachIndex(c.input, [&](const Dims& index) {
            Dims shifted = index;
            std::transform(index.begin(), index.end(), c.leading.begin(), shifted.begin(), std::plus<>());
            expected.At(shifted) = x.At(index);
        });
        EXPECT_TRUE(Matches(
            RunKernel(CreateConstantPadKernel(MakeContext(), c.input, c.output, c.leading, -2.5F), {x})[0], expected));
    }
}

TEST(PaddingKernels, RefuseWhatTheirArgumentsCannotSay)
{
    const ContextPtr context = MakeContext();
    EXPECT_RAISES(CreateConstantPadKernel(context, {1, 1, 1, 1}, {1, 1, 1, 2}, {0, 0, 0, 1}, 0),
                  ErrorCode::GpuKernelParamInvalid, "rank 4");
    EXPECT_RAISES(CreateConstantPadKernel(context, {40000}, {40001}, {1}, 0), ErrorCode::GpuKernelParamInvalid);
    // The output is 40001 long here as in the case before, but now the leading pad is the large
    // argument, not the input.
    EXPECT_RAISES(CreateConstantPadKernel(context, {1}, {40001}, {40000}, 0), ErrorCode::GpuKernelParamInvalid);
    EXPECT_RAISES(ReflectPaddingKernel(context, {4, 4}, 1, 1), ErrorCode::GpuLayerParamInvalid);
    EXPECT_RAISES(HwcToHcwConversionKernel(context, {1, 4, 4, 4}, 1), ErrorCode::GpuLayerParamInvalid);
}

} // namespace
} // namespace test
