// A tensor in host memory, which either owns its elements or views someone else's.
#pragma once

#include "DnnRuntime/tensors/AlignedBuffer.h"
#include "DnnRuntime/tensors/IPlatformTensor.h"

#include <algorithm>
#include <cstring>

namespace DnnRuntime {

template <typename T>
class HostTensor : public IPlatformTensor {
public:
    HostTensor() = default;

    // A view of `data`, or zeros of its own when there is none.
    explicit HostTensor(const DlSystem::Dims& dims, T* data = nullptr) : m_Data(data)
    {
        SetDims(dims);
        if (!data)
            allocateDataBuffer();
    }

    T* data() { return m_Data; }
    const T* data() const { return m_Data; }

    // Gives the tensor zero-filled storage of its own, enough for its count and for its dimensions.
    void allocateDataBuffer()
    {
        m_Data = nullptr;
        const size_t count = GetStorageCount();
        if (count == 0)
            m_Storage.clear();
        else
            m_Storage.resize(count, kAlignmentBytes / sizeof(T));
        m_Data = m_Storage.data();
    }

    // The caller keeps the viewed memory alive.
    void viewData(T* data) { m_Data = data; }
    void shallowCopy(T* data) { viewData(data); }

    void shallowCopy(T* data, const DlSystem::Dims& dims)
    {
        SetDims(dims);
        viewData(data);
    }

    // Allocates only when the dimensions change, so a view of equal dimensions is written through.
    void deepCopy(const HostTensor* source)
    {
        if (source->getDimensions() != getDimensions()) {
            SetDims(source->getDimensions());
            allocateDataBuffer();
        }
        if (const size_t count = std::min(getSize(), source->getSize()))
            std::memmove(m_Data, source->data(), count * sizeof(T));
    }

private:
    static constexpr size_t kAlignmentBytes = 64;

    AlignedBuffer<T> m_Storage;
    T* m_Data = nullptr;
};

} // namespace DnnRuntime
