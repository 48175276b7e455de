// An expectation on the code and text of a raised DlSystem::RuntimeException.
#pragma once

#include "core/Error.h"

#include <gtest/gtest.h>

#include <string_view>

namespace test {

using DlSystem::ErrorCode;

template <typename Action, typename Code>
testing::AssertionResult Raises(Action&& action, Code code, std::string_view text = {})
{
    try {
        action();
    } catch (const DlSystem::RuntimeException& error) {
        if (error.GetErrorCode() == static_cast<ErrorCode>(code) &&
            std::string_view(error.what()).find(text) != std::string_view::npos)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << "raised " << enumToUInt32(error.GetErrorCode()) << ": " << error.what();
    }
    return testing::AssertionFailure() << "raised nothing";
}

} // namespace test

// EXPECT_RAISES(statement, code) or EXPECT_RAISES(statement, code, "text that the message contains").
#define EXPECT_RAISES(statement, ...) EXPECT_TRUE(::test::Raises([&] { statement; }, __VA_ARGS__))
