// How translation gives up on one operation. Graphs come from apps, so a refusal is an ordinary outcome: it is logged
// with its reason and becomes the operation's support level, and unlike a RuntimeException it leaves no last error.
// The wording of the translation's log lines is fixed, misspellings and all: people search logs for it.
#pragma once

#include <exception>

namespace mvx::velto::gpu {

class Refusal : public std::exception {
public:
    const char* what() const noexcept override { return "operation refused"; }
};

[[noreturn]] void Refuse(const char* condition, const char* function);

inline void Require(bool holds, const char* condition, const char* function = __builtin_FUNCTION())
{
    if (!holds)
        Refuse(condition, function);
}

} // namespace mvx::velto::gpu

// Refuses the operation unless the condition holds. The log quotes the condition as it is written.
#define REQUIRE(...) ::mvx::velto::gpu::Require((__VA_ARGS__), #__VA_ARGS__, __func__)
