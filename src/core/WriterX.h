// A buffered text writer onto a stream that it does not own.
#pragma once

#include "core/Text.h"

#include <cstddef>
#include <iosfwd>
#include <string>

namespace Text {

// Text reaches the device when the buffer fills and on close(); destruction drops what is left.
class WriterX {
public:
    // Needs setDevice() before anything is written.
    WriterX() = default;
    explicit WriterX(std::ostream& device) : m_Device(&device) {}

    void setDevice(std::ostream* device);
    // Blanks for each level of indentation.
    void setAutoIndent(size_t width) { m_IndentWidth = width; }

    // The arguments take the places of "{0}" to "{3}", in that order.
    template <typename... Texts>
    void write(std::string format, const Texts&... arguments)
    {
        static_assert(sizeof...(Texts) <= 4);
        [[maybe_unused]] int index = 0;
        ((format = Replace(format, '{' + ToString(index++) + '}', arguments)), ...);
        Append(format, m_IndentWidth);
    }

    template <typename... Texts>
    void writeLine(const std::string& format = "", const Texts&... arguments)
    {
        write(format, arguments...);
        deviceWrite('\n');
    }

    void deviceWrite(char byte) { Append({byte}, m_IndentWidth); }

    // Without indentation.
    void writeRaw(const std::string& text) { Append(text, 0); }
    void deviceWriteRaw(char byte) { Append({byte}, 0); }

    // Past the buffer, so ahead of what is waiting there.
    void deviceWrite(const std::string& text);

    void close();

private:
    void Append(const std::string& text, size_t indentWidth);
    void Drain();

    size_t m_IndentLevel = 0;
    std::ostream* m_Device = nullptr;
    size_t m_IndentWidth = 2;
    bool m_AtLineStart = true;
    std::string m_Buffer;
};

} // namespace Text
