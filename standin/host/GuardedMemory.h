// An operand's memory, between guard bytes that show a stray write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace VeltoHost {

class GuardedMemory {
public:
    // The contents are left uninitialised.
    explicit GuardedMemory(size_t size);

    uint8_t* Data() const { return m_Block.get() + kGuardSize; }
    size_t Size() const { return m_Size; }

    // Makes every element a NaN, or -1 if it is an integer.
    void Poison();
    bool GuardsIntact() const;

private:
    static constexpr size_t kGuardSize = 128;

    size_t m_Size;
    std::unique_ptr<uint8_t[]> m_Block;
};

} // namespace VeltoHost
