/*
 * Checks the layer that looks for the OpenCL driver at the first call and forwards to it, or
 * reports each function as unavailable. Since the outcome of that search lasts for the life of the
 * process, each test body runs in a child process, which sets LD_LIBRARY_PATH before its first
 * OpenCL call.
 */
#include "DnnRuntime/platform/OpenCLShim.h"

#include "DnnRuntime/platform/OpenCLApi.h"
#include "DnnRuntime/platform/OpenCLFunctions.h"
#include "support/Driver.h"
#include "support/LogCapture.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <thread>
#include <tuple>

namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

// The shim loads once in a process, so each test needs one of its own.
template <typename Body>
void InFreshProcess(Body body)
{
    // This style starts the test program afresh instead of forking, so the child does not inherit
    // a shim that has already loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Failed expectations in the child are invisible to the parent. The child therefore prints
    // them and turns them into its exit code, where 0 means that none failed.
    EXPECT_EXIT(
        {
            body();
            const testing::TestResult& result = *testing::UnitTest::GetInstance()->current_test_info()->result();
            for (int i = 0; i < result.total_part_count(); ++i)
                std::cerr << result.GetTestPartResult(i);
            std::_Exit(result.Failed());
        },
        testing::ExitedWithCode(0), "");
}

template <typename Result, typename... Parameters>
void ExpectUnavailable(const std::string& name, Result (*function)(Parameters...))
{
    SCOPED_TRACE(name);
    test::LogCapture log;
    // Value initialisation makes every argument null or zero, so one template can call functions
    // of any signature.
    std::tuple<Parameters...> arguments{};
    // Functions that return an object report errors through a last cl_int pointer. The first call
    // passes null there, which must be tolerated, and the second checks the status that is
    // written.
    if constexpr (std::is_pointer_v<Result>) {
        EXPECT_EQ(std::apply(function, arguments), nullptr);
        auto& last = std::get<sizeof...(Parameters) - 1>(arguments);
        if constexpr (std::is_same_v<decltype(last), cl_int*&>) {
            cl_int status = CL_SUCCESS;
            last = &status;
            EXPECT_EQ(std::apply(function, arguments), nullptr);
            EXPECT_EQ(status, CL_INVALID_OPERATION);
        }
    } else {
        EXPECT_EQ(std::apply(function, arguments), CL_INVALID_OPERATION);
    }
    EXPECT_THAT(log.Take(), HasSubstr("Called unavailable OpenCL function " + name));
}

TEST(OpenCLShim, WithoutADriverEveryFunctionIsUnavailableForGood)
{
    InFreshProcess([] {
        // The empty entry between the two colons is searched as well, as /libOpenCL.so.
        setenv("LD_LIBRARY_PATH", "/no/first::/no/second", 1);
        {
            test::LogCapture log;
            // The first call of any function sets off the search.
            EXPECT_EQ(clFlush(nullptr), CL_INVALID_OPERATION);
            EXPECT_THAT(log.Take(),
                        ContainsRegex("for /no/first/libOpenCL.so.*for /libOpenCL.so.*"
                                      "for /no/second/libOpenCL.so.*for /vendor/lib64/libOpenCL.so.*"
                                      "for /system/lib64/libOpenCL_system.so.*Could not find libOpenCL.so"));
        }
        setenv("LD_LIBRARY_PATH", test::DriverFolder().c_str(), 1); // too late
// The list macro applies this to each function of the shim, so a new function is covered without a
// change here.
#define EXPECT_UNAVAILABLE(name, count, linkage) ExpectUnavailable(#name, name);
        OPENCL_SHIM_FUNCTIONS(EXPECT_UNAVAILABLE)
    });
}

TEST(OpenCLShim, ThreadsThatComeTogetherLoadTheDriverOnce)
{
    InFreshProcess([] {
        // The driver lies in the middle, so the search must pass over a folder without one and
        // stop before the last.
        setenv("LD_LIBRARY_PATH", ("/no/first:" + test::DriverFolder() + ":/no/last").c_str(), 1);
        test::LogCapture log;
        std::vector<std::thread> threads(4);
        // A null queue is refused by the driver itself with this code. The shim alone would answer
        // CL_INVALID_OPERATION, so the code proves that the call went through.
        for (std::thread& thread : threads)
            thread = std::thread([] { EXPECT_EQ(clFlush(nullptr), CL_INVALID_COMMAND_QUEUE); });
        for (std::thread& thread : threads)
            thread.join();

        const std::string text = log.Take();
        EXPECT_THAT(text, HasSubstr("Successfully loaded " + test::DriverFolder() + "/libOpenCL.so"));
        EXPECT_THAT(text, Not(ContainsRegex("Successfully.*Successfully|Checking for /no/last|unavailable")));
    });
}

} // namespace
