// The aligned, zero-filled storage behind host tensors.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <new>

namespace DnnRuntime {

template <typename T>
class AlignedBuffer {
public:
    // Replaces the contents by `count` zeros that start on a multiple of `alignment` elements.
    void resize(size_t count, size_t alignment)
    {
        clear();
        if (count > std::numeric_limits<size_t>::max() / sizeof(T) - alignment)
            throw std::bad_alloc();

        m_Storage = std::make_unique<T[]>(count + alignment);
        if (alignment != 0)
            m_Offset = alignment - reinterpret_cast<uintptr_t>(m_Storage.get()) / sizeof(T) % alignment;
        m_Count = count;
    }

    void clear()
    {
        m_Storage.reset();
        m_Offset = 0;
        m_Count = 0;
    }

    T* data() const { return m_Storage ? m_Storage.get() + m_Offset : nullptr; }
    size_t size() const { return m_Storage ? m_Count : 0; }

private:
    std::unique_ptr<T[]> m_Storage;
    size_t m_Offset = 0;
    size_t m_Count = 0;
};

} // namespace DnnRuntime
