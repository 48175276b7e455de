// Helpers over std::string. They fail with standard exceptions, not with the runtime's.
#pragma once

#include <cstddef>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace Text {

std::string ToUpper(const std::string& text);
std::string ToLower(const std::string& text);

bool StartsWith(const std::string& text, const std::string& prefix);
bool EndsWith(const std::string& text, const std::string& suffix);
bool StartsWithCaseInsensitive(const std::string& text, const std::string& prefix);
bool EndsWithCaseInsensitive(const std::string& text, const std::string& suffix);

// Both tell whether the two are equal.
bool Compare(const std::string& first, const std::string& second, bool caseSensitive);
bool CompareCaseInsensitive(const std::string& first, const std::string& second);

// Right and Substr throw std::out_of_range when the piece would start outside the text.
std::string Left(const std::string& text, size_t count);
std::string Right(const std::string& text, size_t count);
std::string Substr(const std::string& text, size_t start, size_t count);
std::string Trim(const std::string& text);

// Also replaces occurrences that a replacement brings about, unless the replacement is longer than `search`.
// An empty `search` changes nothing.
std::string Replace(const std::string& text, const std::string& search, const std::string& replacement);

// A piece counts as empty before it is trimmed, so trimming can still leave empty ones.
std::vector<std::string> Split(const std::string& text, char delimiter, bool trim, bool dropEmpty);
// Of a range of the text; drops empty pieces.
std::vector<std::string> Split(const std::string& text, size_t start, size_t length, char delimiter, bool trim);

// Numbers appear with their exact decimal expansion.
template <typename Number>
std::string Join(const std::vector<Number>& numbers, const std::string& separator)
{
    constexpr int kDigits = 200;
    std::ostringstream stream;
    stream.precision(kDigits);
    for (size_t i = 0; i < numbers.size(); ++i)
        stream << (i == 0 ? "" : separator) << numbers[i];
    return stream.str();
}

template <typename T>
std::string ToString(const T& value)
{
    std::ostringstream stream;
    stream << value;
    return stream.str();
}

// Reads the beginning of the text and ignores the rest. An empty text gives zero.
template <typename T>
T FromString(const std::string& text)
{
    if constexpr (std::is_same_v<T, std::string>) {
        return text;
    } else {
        T value{};
        if (!text.empty() && !(std::istringstream(text) >> value))
            throw std::runtime_error("Text::FromString() couldn't convert: " + text);
        return value;
    }
}

template <typename To, typename From>
To LexicalCast(const From& value)
{
    return FromString<To>(ToString(value));
}

} // namespace Text
