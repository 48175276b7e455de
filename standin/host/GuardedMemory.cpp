#include "host/GuardedMemory.h"

#include <cstring>
#include <limits>
#include <new>

namespace VeltoHost {
namespace {

// A NaN in both float widths, so that a stray read shows too; and unlike the poison, which a stray write may copy.
constexpr uint8_t kGuardPattern[] = {0xA5, 0x7F, 0xFB, 0x7F};
constexpr int kPoison = 0xFF;

} // namespace

GuardedMemory::GuardedMemory(size_t size) : m_Size(size)
{
    if (size > std::numeric_limits<size_t>::max() / 2)
        throw std::bad_alloc();
    m_Block.reset(new uint8_t[size + 2 * kGuardSize]);
    for (size_t i = 0; i < kGuardSize; ++i)
        m_Block[i] = Data()[size + i] = kGuardPattern[i % sizeof kGuardPattern];
}

void GuardedMemory::Poison()
{
    std::memset(Data(), kPoison, m_Size);
}

bool GuardedMemory::GuardsIntact() const
{
    for (size_t i = 0; i < kGuardSize; ++i) {
        const uint8_t expected = kGuardPattern[i % sizeof kGuardPattern];
        if (m_Block[i] != expected || Data()[m_Size + i] != expected)
            return false;
    }
    return true;
}

} // namespace VeltoHost
