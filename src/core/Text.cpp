/*
 * Changes, compares, cuts and splits byte strings, returning new strings and leaving the arguments
 * alone. The case-insensitive tests convert both sides to upper case and then use the exact ones.
 * Case and white space are judged byte by byte in the current C locale, so multibyte characters
 * are not treated as units.
 */
#include "core/Text.h"

#include <algorithm>
#include <cctype>

namespace Text {
namespace {

// The map gets an unsigned char value because the cctype functions are undefined for negative
// values other than EOF.
std::string MapBytes(std::string text, int (*map)(int))
{
    for (char& byte : text)
        byte = static_cast<char>(map(static_cast<unsigned char>(byte)));
    return text;
}

bool IsSpace(char byte)
{
    return std::isspace(static_cast<unsigned char>(byte)) != 0;
}

} // namespace

std::string ToUpper(const std::string& text)
{
    return MapBytes(text, [](int byte) { return std::toupper(byte); });
}

std::string ToLower(const std::string& text)
{
    return MapBytes(text, [](int byte) { return std::tolower(byte); });
}

bool StartsWith(const std::string& text, const std::string& prefix)
{
    // The range is clamped to the text, so a text shorter than the prefix is simply unequal.
    return text.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& text, const std::string& suffix)
{
    // The length test comes first, since Right throws for a count beyond the text.
    return text.size() >= suffix.size() && Right(text, suffix.size()) == suffix;
}

bool StartsWithCaseInsensitive(const std::string& text, const std::string& prefix)
{
    return StartsWith(ToUpper(text), ToUpper(prefix));
}

bool EndsWithCaseInsensitive(const std::string& text, const std::string& suffix)
{
    return EndsWith(ToUpper(text), ToUpper(suffix));
}

bool Compare(const std::string& first, const std::string& second, bool caseSensitive)
{
    return caseSensitive ? first == second : CompareCaseInsensitive(first, second);
}

bool CompareCaseInsensitive(const std::string& first, const std::string& second)
{
    return ToUpper(first) == ToUpper(second);
}

std::string Left(const std::string& text, size_t count)
{
    return text.substr(0, count);
}

std::string Right(const std::string& text, size_t count)
{
    // A count of 5 on 3 characters wraps to a huge start, which makes substr throw.
    return text.substr(text.size() - count);
}

std::string Substr(const std::string& text, size_t start, size_t count)
{
    return text.substr(start, count);
}

std::string Trim(const std::string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), IsSpace);
    // The backward search stops at the first kept character, so a text of spaces alone gives an
    // empty result.
    const auto last = std::find_if_not(text.rbegin(), std::make_reverse_iterator(first), IsSpace);
    return {first, last.base()};
}

std::string Replace(const std::string& text, const std::string& search, const std::string& replacement)
{
    if (search.empty())
        return text;

    // Searching again is sure to end only if each replacement changes the text without lengthening it.
    const bool onePass = replacement.size() > search.size() || replacement == search;
    std::string result = text;
    // Replacing "aa" by "a" in "aaaa" restarts at 0 and ends with "a"; a single pass would leave
    // "aa". A longer replacement, such as "a" by "aa", must be skipped over or it would be found
    // again forever.
    for (size_t at = result.find(search); at != std::string::npos;
         at = result.find(search, onePass ? at + replacement.size() : 0))
        result.replace(at, search.size(), replacement);
    return result;
}

std::vector<std::string> Split(const std::string& text, char delimiter, bool trim, bool dropEmpty)
{
    std::vector<std::string> pieces;
    // The bound includes the text's end, so "a," gives "a" and an empty piece, and an empty text
    // gives one empty piece unless those are dropped.
    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find(delimiter, start), text.size());
        const std::string piece = text.substr(start, end - start);
        if (!piece.empty() || !dropEmpty)
            pieces.push_back(trim ? Trim(piece) : piece);
        start = end + 1;
    }
    return pieces;
}

std::vector<std::string> Split(const std::string& text, size_t start, size_t length, char delimiter, bool trim)
{
    return Split(text.substr(start, length), delimiter, trim, true);
}

} // namespace Text
