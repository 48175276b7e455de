/*
 * Checks string helpers through tables of inputs and results, and a buffered text writer through
 * what reaches the stream behind it. Many cases sit at an edge, such as empty text or a separator
 * at the end. The writer test goes on using its writer after closing it, so its steps depend on
 * their order.
 */
#include "core/Text.h"
#include "core/WriterX.h"

#include <gmock/gmock.h>

namespace Text {
namespace {

TEST(Text, Splits)
{
    // Empty pieces are dropped before trimming: in the last row the piece " " is not yet empty, so
    // it stays and is then trimmed to "".
    const struct {
        const char* text;
        bool trim, dropEmpty;
        std::vector<std::string> pieces;
    } kCases[] = {
        {"", false, false, {""}},
        {"", false, true, {}},
        {" a,", false, false, {" a", ""}},
        {",,", true, false, {"", "", ""}},
        {"a,,  x y\t, ,", true, true, {"a", "x y", ""}},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Split(c.text, ',', c.trim, c.dropEmpty), c.pieces) << c.text;
    EXPECT_THAT(Split("ab,,cd,ef", size_t{1}, 4, ',', false), testing::ElementsAre("b", "c"));
}

TEST(Text, ReplaceAlwaysEnds)
{
    // A shorter replacement also consumes matches it creates: "aabb" loses its inner "ab" and then
    // the "ab" this leaves. A longer one does not, so "bbaab" keeps its new "ab".
    const struct {
        const char *text, *search, *replacement, *result;
    } kCases[] = {
        {"baaaab", "aa", "a", "bab"}, {"aabb", "ab", "", ""}, {"abc", "", "x", "abc"},
        {"aba", "a", "aa", "aabaa"},  {"aa", "a", "a", "aa"}, {"abb", "ab", "bbaa", "bbaab"},
    };
    for (const auto& c : kCases)
        EXPECT_EQ(Replace(c.text, c.search, c.replacement), c.result);
}

TEST(Text, ComparesAndCuts)
{
    EXPECT_FALSE(StartsWith("ab", "abc"));
    EXPECT_FALSE(EndsWith("bc", "abc"));
    EXPECT_TRUE(StartsWithCaseInsensitive("Abc", "aB"));
    EXPECT_TRUE(EndsWithCaseInsensitive("ABC", "bc"));
    EXPECT_TRUE(Compare("Abc", "aBC", false));
    EXPECT_FALSE(Compare("Abc", "aBC", true));
    EXPECT_EQ(ToLower("A\xC9"), "a\xC9");
    EXPECT_THROW(Right("abc", 4), std::out_of_range);
}

TEST(Text, ConvertsNumbers)
{
    EXPECT_EQ(FromString<int>(" 42abc"), 42);
    // Empty text converts to zero, while text without a number throws.
    EXPECT_EQ(FromString<unsigned>(""), 0u);
    EXPECT_EQ(LexicalCast<std::string>("a b"), "a b");
    EXPECT_THAT([] { FromString<int>("abc"); },
                testing::ThrowsMessage<std::runtime_error>(testing::StrEq("Text::FromString() couldn't convert: abc")));
    EXPECT_EQ(Join<float>({1, 0.1F}, ", "), "1, 0.100000001490116119384765625");
}

TEST(WriterX, HoldsTextBackUntilClosedOrFull)
{
    std::ostringstream device;
    WriterX writer(device);
    writer.writeLine("{0}={1} {2}", "k", "v");
    writer.deviceWrite("first ");
    writer.close();
    EXPECT_EQ(device.str(), "first k=v {2}\n");

    device.str("");
    writer.write(std::string(40000, 'x'));
    // The remaining 7252 characters are still held by the writer, which is not closed here.
    EXPECT_EQ(device.str().size(), 32748u);
}

} // namespace
} // namespace Text
