/*
 * Runs the cast kernels over the nine pairs of float, half and 32-bit int, and compares each
 * result with values worked out on the CPU. The buffer kernel runs for every pair, the one from
 * CastKernel::Create only where the types differ. A second test pins down what becomes of values
 * that an int cannot hold.
 */
#include "DnnRuntime/kernels/compute/CastKernel.h"
#include "support/KernelFixture.h"

#include <cmath>

namespace test {
namespace {

using namespace DnnRuntime;

constexpr cl_channel_type kTypes[] = {CL_FLOAT, CL_HALF_FLOAT, CL_SIGNED_INT32};

TEST(CastKernel, ConvertsEveryPairOfTypes)
{
    const ContextPtr context = MakeContext();
    for (const cl_channel_type source : kTypes) {
        for (const cl_channel_type target : kTypes) {
            for (const Dims& dims : {Dims{3}, Dims{2, 3, 5}}) { // less than one work item's share, and a tail
                const auto truncated = [](const Tensor& tensor) {
                    return Map(tensor, [](double v) { return std::trunc(v); });
                };
                const Tensor real = Random(dims, 1, -100, 100);
                // An int source holds only whole numbers, so the input is truncated first.
                const Tensor x = source == CL_SIGNED_INT32 ? truncated(real) : real;
                const Tensor expected = target == CL_SIGNED_INT32 ? truncated(x) : x;

                EXPECT_TRUE(Matches(
                    RunKernel(std::make_shared<CastBufferKernel>(context, dims, source, target), {x}).at(0), expected));
                if (source != target) {
                    const Tensor padded = RunKernel(CastKernel::Create(context, dims, source, target), {x}).at(0);
                    EXPECT_TRUE(Matches(Unpadded(padded, dims.back()), expected));
                }
            }
        }
    }
}

TEST(CastKernel, SaturatesToInt)
{
    const auto kernel = CastKernel::Create(MakeContext(), {4}, CL_FLOAT, CL_SIGNED_INT32);
    // 1e20 stops at the largest int, -INFINITY at the smallest, NaN becomes 0, and -1.5 is cut
    // towards zero.
    EXPECT_TRUE(Matches(RunKernel(kernel, {Tensor({4}, {1e20, -INFINITY, NAN, -1.5})}).at(0),
                        Tensor({4}, {2147483647, -2147483648.0, 0, -1})));
}

} // namespace
} // namespace test
