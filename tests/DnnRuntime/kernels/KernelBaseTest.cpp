/*
 * Tests what the kernels inherit from their base classes: the slots that check a tensor's
 * dimensions and type, the errors for misuse, the setting of arguments, the timing of runs and the
 * narrowing of numbers to the widths that OpenCL arguments have. Counters in the test driver show
 * how often an OpenCL function was called. A probe kernel without a program reaches the protected
 * members that real kernels keep to themselves.
 */
#include "DnnRuntime/kernels/WeightKernel.h"
#include "DnnRuntime/kernels/compute/ActivationKernel.h"
#include "DnnRuntime/kernels/layout/ImageToBufferKernel.h"
#include "DnnRuntime/platform/GPUKernelSourceRegistry.h"
#include "Infrastructure/Logging/DiagLog/DiagLogTypes.pb.h"
#include "support/Driver.h"
#include "support/KernelFixture.h"

namespace test {
namespace {

using namespace DnnRuntime;
using ActFunc = DlSystem::ActivationFunction::ActFunc;

// Has the slots of a small convolution, and opens the base class to the tests.
struct Probe final : WeightKernel {
    // Input 0 is a buffer, input 1 an image, and there is one output and one weight, so index 2 is
    // the first bad input, and index 1 is already bad for outputs and weights.
    Probe(const ContextPtr& context, const Dims& dims)
        : WeightKernel(context, "probe", {BufferOf(CL_FLOAT), ImageOf(CL_FLOAT)}, createSlots<ActivationsNDSlot>(),
                       createSlots<BufferSlot<float>>())
    {
        m_InputDim = m_OutputDim = dims;
    }
    Dims GetWeightDim(size_t) const override { return {4}; }
    void SetupKernelArguments(cl::Kernel&) override {}

    using WeightKernel::InputMemory;
    using WeightKernel::Weight;
};

// The build fails for a name that its program lacks; this notices a name that has dropped out of the manifest.
TEST(KernelBase, EveryKernelNameIsRegistered)
{
    // A program added to the registry or taken from it changes this count, and the number below
    // must change with it.
    const auto& sources = GPUKernelSourceRegistry::GetInstance().DebugGetSources();
    EXPECT_EQ(sources.size() - sources.count("dirty_padding"), 218U); // that one is the tests' own
}

TEST(KernelBase, SetsItsArgumentsOnceRunsAndIsTimed)
{
    // The call counts below start from here, so the reset must come before the context and the
    // kernel are made.
    Driver().Reset();
    const ContextPtr context = MakeContext();
    const KernelPtr kernel = ActivationImageKernel::Create(context, {200, 300, 4}, ActFunc::None);
    kernel->SetOutputScalingFactor(0.5F);
    DiagLog::BasicMetric metric;
    kernel->GetMetrics(metric);
    EXPECT_FALSE(metric.has_starttime());

    const Tensor x = Random({200, 300, 4});
    EXPECT_TRUE(Matches(RunKernel(kernel, {x}).at(0), Map(x, [](double v) { return v / 2; })));
    // One program is created either way: from a binary if the build has them and the profile is
    // the default one, otherwise from source.
    const bool fromBinary = PRECOMPILED && DriverProfile() == "default";
    EXPECT_EQ(Driver().CallCount("clCreateProgramWithSource"), fromBinary ? 0u : 1u);
    EXPECT_EQ(Driver().CallCount("clCreateProgramWithBinary"), fromBinary ? 1u : 0u);

    context->ExecuteKernels({kernel});
    // Still the count of a single setup after two runs, so the second run reused the arguments.
    EXPECT_EQ(Driver().CallCount("clSetKernelArg"), 8u);
    EXPECT_TRUE(kernel->GetOutputTensor(0)->isMapped());
    kernel->GetMetrics(metric);
    EXPECT_GT(metric.stoptime(), metric.starttime());
}

TEST(KernelBase, SlotsCheckDimensionsThenType)
{
    const ContextPtr context = MakeContext();
    const auto image = [&](const Dims& dims, cl_channel_type type) {
        return CreateImageTensor(context, dims, type, HostAccessType::Write);
    };
    const auto buffer = [&](const Dims& dims, cl_channel_type type) {
        return CreateBufferTensor(context, dims, type, HostAccessType::Write);
    };
    // Code 811 stands for wrong dimensions and 201 for a wrong type. The fourth row is wrong in
    // both and must give 811, which fixes the order of the two checks. Some slots compare only the
    // number of elements: {2, 6} passes for {3, 4} because both hold 12, while {3, 5} holds 15.
    const struct {
        std::shared_ptr<ITensorSlot> slot;
        std::shared_ptr<IGPUTensor> tensor;
        int code; // 0 if the tensor fits {3, 4}
    } cases[] = {
        {createSlot<ActivationsNDSlot>(), image({3, 4}, CL_HALF_FLOAT), 0},
        {createSlot<ActivationsNDSlot>(), image({3, 4}, CL_SIGNED_INT32), 201},
        {createSlot<ActivationsNDSlot>(), buffer({3, 4}, CL_FLOAT), 201},
        {createSlot<ActivationsNDSlot>(), buffer({12}, CL_FLOAT), 811},
        {createSlot<Activations1DSlot>(), image({3, 4}, CL_FLOAT), 811},
        {createSlot<ActivationsBufferSlot>(), buffer({12}, CL_FLOAT), 0},
        {createSlot<ActivationsBufferSlot>(), buffer({12}, CL_HALF_FLOAT), 201},
        {createSlot<BufferSlot<float>>(), buffer({2, 6}, CL_FLOAT), 0},
        {createSlot<BufferSlot<float>>(), buffer({3, 5}, CL_FLOAT), 811},
        {createSlot<ImageSlot<float>>(), image({12}, CL_FLOAT), 811},
        {createSlot<ImageSlot<float>>(), image({3, 4}, CL_HALF_FLOAT), 201},
        {BufferOf(CL_SIGNED_INT32), buffer({12}, CL_FLOAT), 201},
        {ImageOf(CL_FLOAT), image({12}, CL_FLOAT), 0},
    };
    for (const auto& c : cases) {
        if (c.code == 0)
            EXPECT_NO_THROW(c.slot->Validate(c.tensor, {3, 4})) << &c - cases;
        else
            EXPECT_RAISES(c.slot->Validate(c.tensor, {3, 4}), c.code) << &c - cases;
    }
}

TEST(KernelBase, RefusesMisuse)
{
    Probe probe(MakeContext(), {2, 4});
    EXPECT_EQ(probe.GetInputTensor(1), nullptr);
    EXPECT_RAISES(probe.GetInputTensor(2), 810,
                  "Attempted to get input 2 of kernel probe which accepts only 2 input(s)");
    EXPECT_RAISES(probe.GetOutputScalarType(1), 810, "get output scalar type 1  of kernel probe");
    EXPECT_RAISES(probe.SetOutputTensor(nullptr, 0), 810);
    // Input 0 now exists as a buffer, so asking for it as an image must fail, and so must asking
    // for the weight, which has not been set.
    probe.CreateInputTensor(0);
    EXPECT_RAISES(probe.GetImageInput(0), 810);
    EXPECT_RAISES(probe.Weight(0), 810);
    EXPECT_RAISES(probe.CreateWeightTensor(1), 810, "Cannot create weight tensor 1 of kernel probe");
    // The input holds 2 * 4 = 8 elements, the weight 4.
    EXPECT_RAISES(probe.SetWeightTensor(probe.GetInputTensor(0), 0), 811, "Buffer size mismatch");
    EXPECT_RAISES(probe.SetActivationFunction(ActFunc::Relu), 303);
    EXPECT_RAISES(probe.SetOutputScalingFactor(2), 807, "does not support output scaling");
    EXPECT_RAISES(probe.InitKernel(), 806, "No kernel source for probe found.");

    ReorderImage2DToBufferKernel reorder(probe.GetContext(), {2, 3, 8}, {2, 3, 5}, {2, 0, 1}, 1, {4, 2, 3, 5});
    // Permuting {2, 3, 5} by {2, 0, 1} gives {5, 2, 3}, and the leading 4 keeps its place.
    EXPECT_EQ(reorder.GetOutputDim(0), (Dims{4, 5, 2, 3}));
    EXPECT_RAISES(reorder.InitKernel(), 806);
}

TEST(KernelBase, NarrowingNeverCuts)
{
    EXPECT_EQ(Short(-32768), -32768);
    EXPECT_RAISES(Short(size_t{32768}), 807, "32768 does not fit");
    EXPECT_RAISES(UInt(-1), 807);
    EXPECT_RAISES(ElementOffset(1, size_t{1} << 30), 807);

    // Each call needs a new probe, because the dimensions are fixed when it is constructed.
    const auto pitchOf = [](const Dims& dims) {
        Probe probe(MakeContext(), dims);
        probe.CreateInputTensor(0);
        return static_cast<cl_ushort>(std::get<1>(probe.InputMemory(0)));
    };
    // The pitch is the width times the packed channels: 7 * 12 = 84. A pitch of 16384 * 4 = 65536
    // is accepted and reads as 0 in 16 bits, but 65540 is refused.
    EXPECT_EQ(pitchOf({1, 5, 7, 12}), 84);
    EXPECT_EQ(pitchOf({10000, 4}), 40000);
    EXPECT_EQ(pitchOf({16384, 4}), 0);
    EXPECT_RAISES(pitchOf({16385, 4}), 807);
}

} // namespace
} // namespace test
