/*
 * Copies C strings into owned memory, singly or as a list that also keeps an array of raw pointers
 * to them.
 */
#include "core/String.h"

#include "core/PAL.h"

#include <cstring>
#include <ostream>

namespace vtu::DlSystem {

String::String(const char* text)
{
    if (text == nullptr)
        return;
    const size_t size = std::strlen(text) + 1;
    m_Text = std::make_unique<char[]>(size);
    PAL::StringOp::strlcpy(m_Text.get(), text, size);
}

std::ostream& operator<<(std::ostream& stream, const String& text)
{
    return stream << text.View();
}

// Appends each text anew, because the pointers must refer to this list's own strings.
StringList::StringList(const StringList& other) : StringList(other.m_Entries.capacity())
{
    for (const char* entry : other)
        append(entry);
}

StringList& StringList::operator=(StringList other) noexcept
{
    m_Owned.swap(other.m_Owned);
    m_Entries.swap(other.m_Entries);
    return *this;
}

void StringList::append(const char* text)
{
    if (size() == m_Entries.capacity())
        resize(2 * size() + 1);
    // Growth moves the String objects but not their heap text, so earlier pointers stay valid.
    m_Entries.push_back(m_Owned.emplace_back(text).c_str());
}

void StringList::resize(size_t capacity)
{
    m_Owned.reserve(capacity);
    m_Entries.reserve(capacity);
}

} // namespace vtu::DlSystem
