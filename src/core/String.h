// The public text and text-list types.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vtu::DlSystem {

// Built from a null pointer, or moved from, it holds no text: c_str() is null, and it compares and prints as empty.
class String {
public:
    explicit String(const std::string& text) : String(text.c_str()) {}
    explicit String(const char* text);

    const char* c_str() const { return m_Text.get(); }

    bool operator<(const String& other) const { return View() < other.View(); }
    bool operator<=(const String& other) const { return View() <= other.View(); }
    bool operator>(const String& other) const { return View() > other.View(); }
    bool operator>=(const String& other) const { return View() >= other.View(); }
    bool operator==(const String& other) const { return View() == other.View(); }
    bool operator!=(const String& other) const { return View() != other.View(); }

    bool operator<(const std::string& other) const { return View() < other.c_str(); }
    bool operator<=(const std::string& other) const { return View() <= other.c_str(); }
    bool operator>(const std::string& other) const { return View() > other.c_str(); }
    bool operator>=(const std::string& other) const { return View() >= other.c_str(); }
    bool operator==(const std::string& other) const { return View() == other.c_str(); }
    bool operator!=(const std::string& other) const { return View() != other.c_str(); }

    friend std::ostream& operator<<(std::ostream& stream, const String& text);

private:
    std::string_view View() const { return m_Text ? m_Text.get() : ""; }

    std::unique_ptr<char[]> m_Text;
};

class StringList {
public:
    static constexpr const char* s_Empty = "";

    explicit StringList(size_t capacity = 0) { resize(capacity); }
    StringList(const StringList& other);
    StringList(StringList&&) noexcept = default;
    // By value, so that it serves for copies and moves, also onto itself.
    StringList& operator=(StringList other) noexcept;

    void append(const char* text);
    // Makes room for that many entries; it neither adds nor drops any.
    void resize(size_t capacity);
    void clear() { *this = StringList(); }

    size_t size() const { return m_Entries.size(); }
    const char* at(size_t index) const { return index < size() ? m_Entries[index] : s_Empty; }
    const char* const* begin() const { return m_Entries.data(); }
    const char* const* end() const { return begin() + size(); }

private:
    std::vector<String> m_Owned;
    // The c_str() of each of m_Owned, as the array that begin() and end() span.
    std::vector<const char*> m_Entries;
};

} // namespace vtu::DlSystem
