#include "DnnRuntime/platform/GPUContext.h"
#include "DnnRuntime/platform/FileKernelRepository.h"
#include "DnnRuntime/platform/IGpuInitTask.h"
#include "support/Driver.h"
#include "support/LogCapture.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

namespace DnnRuntime {
namespace {

using Performance = GPUContext::Performance_Hinting_Option;
using Priority = GPUContext::Priority_Hinting_Option;
using test::Driver;

// Resetting on both sides keeps planned failures and recorded calls from leaking into or out of a
// test.
class GpuContext : public testing::Test {
protected:
    void SetUp() override { Driver().Reset(); }
    void TearDown() override { Driver().Reset(); }
};

TEST_F(GpuContext, KnowsWhetherTheDeviceIsSupported)
{
    EXPECT_EQ(GPUContext::HaveSupportedDevice(), test::DriverProfile() == "default");
    EXPECT_FALSE(GPUContext::HaveGLCLInteropSupportedDevice());
}

TEST_F(GpuContext, KnowsItsDeviceAndCompilerWithoutAskingAgain)
{
    const GPUContext first;
    // The reset clears the call count but not what the process has already learned about the
    // device, so the second context must manage without a query.
    Driver().Reset();
    const GPUContext second;
    EXPECT_EQ(Driver().CallCount("clGetDeviceInfo"), 0u);
    EXPECT_EQ(second.GetMaxWorkGroupSize(), first.GetMaxWorkGroupSize());
    EXPECT_EQ(second.IsDeviceTierVELM(), test::DriverProfile() == "default");

    // The stand-in's driver version ends in "E031.37.12.01".
    const std::pair<std::array<short, 4>, bool> versions[] = {
        {{31, 37, 12, 1}, true}, {{-1, 37, -1, -1}, true}, {{31, 37, 12, 10}, false}, {{2, -1, -1, -1}, false}};
    // A part given as -1 matches anything. The build number is compared as a number, so "01"
    // equals 1 and differs from 10.
    for (const auto& [version, matches] : versions) {
        const auto [major, minor, patch, build] = version;
        EXPECT_EQ(second.CompilerVersionIs(major, minor, patch, build), matches) << major << '.' << minor;
    }
}

TEST_F(GpuContext, SharesWithGlOnlyWhenGivenBothHandles)
{
    // Only the addresses of these two serve as handles.
    int gl = 0;
    int egl = 0;
    cl_platform_id platform = nullptr;
    ASSERT_EQ(clGetPlatformIDs(1, &platform, nullptr), CL_SUCCESS);
    const auto handle = [](const void* pointer) { return reinterpret_cast<intptr_t>(pointer); };
    const std::vector<intptr_t> sharing{CL_GL_CONTEXT_KHR, handle(&gl), CL_EGL_DISPLAY_KHR, handle(&egl)};
    const auto with = [](std::vector<intptr_t> first, const std::vector<intptr_t>& rest) {
        first.insert(first.end(), rest.begin(), rest.end());
        return first;
    };
    // One handle alone adds nothing to the properties. With both, normal priority names the
    // platform first, while low priority puts its own pair there instead. The lists leave out the
    // terminating zero that OpenCL expects.
    const struct {
        Priority priority;
        void* glContext;
        void* eglDisplay;
        std::vector<intptr_t> properties;
    } cases[] = {
        {Priority::Normal, &gl, nullptr, {}},
        {Priority::Low, nullptr, &egl, {0x40C9, 0x40CC}},
        {Priority::Normal, &gl, &egl, with({CL_CONTEXT_PLATFORM, handle(platform)}, sharing)},
        {Priority::Low, &gl, &egl, with({0x40C9, 0x40CC}, sharing)},
    };
    for (const auto& c : cases) {
        const auto create = [&] {
            GPUContext(c.priority, Performance::Default, CL_FLOAT, CL_FLOAT, c.glContext, c.eglDisplay);
        };
        // The stand-in cannot share with GL.
        if (c.glContext && c.eglDisplay)
            EXPECT_RAISES(create(), 808, "Failed to create OpenCL context for device.");
        else
            EXPECT_NO_THROW(create());
        // Properties are recorded even if the creation fails. As the last entry is the full list,
        // the context did not try again with a shorter one.
        EXPECT_EQ(Driver().ContextProperties().back(), c.properties) << &c - cases;
    }
}

TEST_F(GpuContext, HintsFollowThePerformanceOption)
{
    constexpr uint32_t kHigh = CL_PERF_HINT_HIGH_VNDX;
    constexpr uint32_t kNormal = CL_PERF_HINT_NORMAL_VNDX;
    // High performance starts at normal and goes to high and back around each ExecuteKernels, even
    // with nothing to run, so two calls make 1 + 2 * 2 = 5 hints. The other options send at most
    // one, however many calls follow.
    const std::pair<Performance, std::vector<uint32_t>> cases[] = {
        {Performance::SystemSettings, {}},
        {Performance::PowerSaver, {CL_PERF_HINT_LOW_VNDX}},
        {Performance::Default, {kNormal}},
        {Performance::HighPerformance, {kNormal, kHigh, kNormal, kHigh, kNormal}},
        {Performance::SustainedHighPerformance, {}},
    };
    for (const auto& [option, hints] : cases) {
        Driver().Reset();
        GPUContext context(Priority::Normal, option, CL_FLOAT, CL_FLOAT);
        context.ExecuteKernels({});
        context.ExecuteKernels({});
        EXPECT_EQ(Driver().PerfHints(), hints);
    }
}

TEST_F(GpuContext, LowPriorityFallsBackOnlyWhenThePropertyIsUnknown)
{
    const auto create = [] { GPUContext(Priority::Low, Performance::Default, CL_FLOAT, CL_FLOAT); };
    // An invalid value is taken to mean that the driver does not know the priority property, so a
    // second attempt follows without properties.
    Driver().FailNthCall("clCreateContext", 1, CL_INVALID_VALUE);
    create();
    EXPECT_THAT(Driver().ContextProperties().back(), testing::IsEmpty());

    // The fallback is not remembered, and the next context asks for low priority again.
    create();
    EXPECT_THAT(Driver().ContextProperties().back(), testing::ElementsAre(0x40C9, 0x40CC));

    // Any other error is final. The count of 1 starts when the failure is set, so earlier calls do
    // not matter.
    Driver().FailNthCall("clCreateContext", 1, CL_OUT_OF_RESOURCES);
    EXPECT_RAISES(create(), 808, "Failed to create OpenCL context for device.");
}

TEST_F(GpuContext, FailedCallsRaiseAndLeakNothing)
{
    // The functions stand in the order in which creation gets further, so each case leaves more
    // behind to be released. Only the queue's failure carries the OpenCL status in its text.
    const struct {
        const char* function;
        int code;
        const char* text;
    } cases[] = {
        {"clGetPlatformIDs", 808, "Failed to query OpenCL platform."},
        {"clGetDeviceIDs", 808, "Failed to query OpenCL device."},
        {"clGetContextInfo", 808, "Failed to query OpenCL device."},
        {"clCreateCommandQueue", 809, "OpenCL Error (-5) CL_OUT_OF_RESOURCES"},
    };
    // Counted before the first failure, this is the level to which the driver's objects must
    // return at the end.
    const size_t alive = Driver().LiveObjects();
    test::LogCapture log;
    for (const auto& c : cases) {
        Driver().FailNthCall(c.function, 1, CL_OUT_OF_RESOURCES);
        EXPECT_RAISES(GPUContext(), c.code, c.text) << c.function;
    }
    EXPECT_THAT(log.Take(), testing::HasSubstr("CL_OUT_OF_RESOURCES in function GPUContext(): m_CmdQueue = "));

    {
        const GPUContext context;
        // Only the destructor is left to run in this scope. An exception leaving it would end the
        // process, so a failing clFinish has to be swallowed there.
        Driver().FailNthCall("clFinish", 1, CL_OUT_OF_RESOURCES);
    }
    EXPECT_EQ(Driver().LiveObjects(), alive);
}

TEST_F(GpuContext, CachesProgramsByNameAndKeepsTheirBinaries)
{
    const std::string text = "__kernel void k(__global int* p) { *p = 1; }";
    // The contexts hold a plain pointer to the repository, so it is declared first and outlives
    // them.
    FileKernelRepository repository;
    // The first round compiles the text and the second finds the binary in the repository. Within
    // a round the name alone decides: "abc" would not compile, yet it returns the program already
    // built.
    for (int round = 0; round < 2; ++round) {
        GPUContext context;
        context.SetKernelRepository(&repository);
        const cl::Program first = context.BuildProgramFromSource("k", text.data(), text.size());
        EXPECT_EQ(context.BuildProgramFromSource("k", "abc", 3)(), first());
    }
    EXPECT_EQ(Driver().CallCount("clCreateProgramWithSource"), 1u);
    EXPECT_EQ(Driver().CallCount("clCreateProgramWithBinary"), 1u);

    // The key is the name and the text's size plus its byte sum.
    repository.Store("conv_297", std::make_unique<uint8_t[]>(4), 4);
    // For "abc" the byte sum is 97 + 98 + 99 = 294, and the size of 3 makes 297. The four stored
    // bytes are no program, and the build raises without turning to the text, so the source count
    // stays at 1.
    GPUContext context;
    context.SetKernelRepository(&repository);
    EXPECT_RAISES(context.BuildProgramFromSource("conv", "abc", 3), 808, "Failed to compile program.");
    EXPECT_EQ(Driver().CallCount("clCreateProgramWithSource"), 1u);
}

TEST_F(GpuContext, AProgramBuiltFromTextTakesALocalSizeThatDoesNotDivide)
{
    const std::string text = "__kernel void k() {}";
    GPUContext context;
    const cl::Kernel kernel(context.BuildProgramFromSource("k", text.data(), text.size()), "k");
    // Seven items in groups of four leave a last group of three. OpenCL accepts that only for a
    // program built with uneven groups allowed.
    EXPECT_EQ(context.GetCommandQueue().enqueueNDRangeKernel(kernel, cl::NullRange, 7, 4), CL_SUCCESS);
}

TEST_F(GpuContext, LaunchesTasksAtOnceAndCompletesThemLaterInOrder)
{
    // A task logs a small letter at launch and the capital on completion, so one string shows the
    // order of both.
    struct Task : IGpuInitTask {
        Task(std::string& log, char name) : log(log), name(name) {}
        void launch() override { log += name; }
        void complete() override { log += static_cast<char>(std::toupper(name)); }
        std::string& log;
        char name;
    };
    std::string log;
    GPUContext context;
    context.AddInitTask(std::make_shared<Task>(log, 'a'));
    context.AddInitTask(std::make_shared<Task>(log, 'b'));
    context.CompleteInitTasks();
    // The second call must add nothing, since completed tasks are dropped.
    context.CompleteInitTasks();
    EXPECT_EQ(log, "abAB");
}

} // namespace
} // namespace DnnRuntime
