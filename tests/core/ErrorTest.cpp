/*
 * Checks what an error leaves behind: its log line, its message and the last-error record that
 * callers can query afterwards. Raise, SetLastError and the mere construction of a
 * RuntimeException fill the same record, which each thread has for itself.
 */
#include "core/Error.h"
#include "support/LogCapture.h"
#include "support/Raises.h"

#include <gmock/gmock.h>

#include <cstring>
#include <thread>

namespace DlSystem {
namespace {

using testing::EndsWith;
using testing::StartsWith;
using vtu::DlSystem::getLastErrorCode;
using vtu::DlSystem::getLastErrorString;

TEST(Error, RaiseLogsAndRecordsTheCallersLine)
{
    test::LogCapture log;
    // Must stay directly above the raising line, whose number it predicts.
    const unsigned line = __LINE__ + 1;
    EXPECT_RAISES(Raise(ErrorCode::GpuBufferNotFound, "Tensor ", 3, " missing"), 810, "Tensor 3 missing");
    EXPECT_THAT(log.Take(), EndsWith("[ERROR:DNN_RUNTIME] (<?>:0) 810 | Tensor 3 missing\n"));
    EXPECT_THAT(getLastErrorString(),
                StartsWith(JoinText("error_code=810; error_message=Buffer not found in GPU. Tensor 3 missing; "
                                    "error_component=GPU Runtime; line_no=",
                                    line, "; thread_id=")));
}

TEST(Error, UnknownCodeWithOpenClStatus)
{
    // Nothing is thrown; constructing the exception already records it.
    const RuntimeException error(UInt32ToEnum(4242), 57, "", -5);
    EXPECT_THAT(getLastErrorString(),
                StartsWith("error_code=4242; error_message=Undefined error.; error_component=MORA; line_no=57; "));
    EXPECT_THAT(getLastErrorString(), EndsWith("; opencl_error=-5"));
}

TEST(Error, LongTextsAreCut)
{
    const std::string text(3000, 'x');
    // Together with the terminating null this fills 1024 characters, and the full record below
    // 2048.
    EXPECT_EQ(std::strlen(RuntimeException(ErrorCode::StorageError, 1, text.c_str()).what()), 1023u);
    SetLastError(ErrorCode::StorageError, 1, text.c_str());
    EXPECT_EQ(std::strlen(getLastErrorString()), 2047u);
}

TEST(Error, LastErrorIsPerThread)
{
    SetLastError(ErrorCode::StorageError, 1, "");
    // The new thread starts without an error, and the join makes sure that its own error is set
    // before the outer one is checked again.
    std::thread([] {
        EXPECT_EQ(getLastErrorCode(), ErrorCode::None);
        EXPECT_STREQ(getLastErrorString(), "");
        SetLastError(ErrorCode::NameNotFound, 1, "");
    }).join();
    EXPECT_EQ(getLastErrorCode(), ErrorCode::StorageError);
}

} // namespace
} // namespace DlSystem
