/*
 * Gathers indented text in a buffer and hands it to an output stream whenever enough has built up,
 * or on close.
 */
#include "core/WriterX.h"

#include <ostream>

namespace Text {
namespace {

constexpr size_t kDrainSize = 32768 - 20;

} // namespace

void WriterX::setDevice(std::ostream* device)
{
    m_Device = device;
    m_AtLineStart = true;
    m_IndentLevel = 0;
}

void WriterX::deviceWrite(const std::string& text)
{
    m_Device->write(text.data(), static_cast<std::streamsize>(text.size()));
}

void WriterX::close()
{
    if (m_Device == nullptr)
        return;
    Drain();
    m_Device->flush();
}

void WriterX::Append(const std::string& text, size_t indentWidth)
{
    for (const char byte : text) {
        // The indent waits for the next byte, so a final newline leaves no trailing spaces, though
        // an empty line still gets its indent.
        if (m_AtLineStart)
            m_Buffer.append(m_IndentLevel * indentWidth, ' ');
        m_Buffer += byte;
        m_AtLineStart = byte == '\n';
        if (m_Buffer.size() >= kDrainSize)
            Drain();
    }
}

void WriterX::Drain()
{
    deviceWrite(m_Buffer);
    m_Buffer.clear();
}

} // namespace Text
