// The host's mapping of an OpenCL buffer or image, ended at the latest when this object goes.
#pragma once

#include "DnnRuntime/platform/OpenCL.h"

#include <utility>

namespace DnnRuntime {

// It holds on to the queue, because a driver may keep memory that is released while mapped, and a tensor can outlive
// its context.
class HostMapping {
public:
    HostMapping() = default;

    HostMapping(cl::CommandQueue queue, cl::Memory memory, void* address)
        : m_Queue(std::move(queue)), m_Memory(std::move(memory)), m_Address(address)
    {}

    HostMapping(HostMapping&& other) noexcept { Swap(other); }

    HostMapping& operator=(HostMapping&& other) noexcept
    {
        Swap(other);
        return *this;
    }

    ~HostMapping() { Unmap(); }

    // Null when nothing is mapped.
    void* Address() const { return m_Address; }

    // Enqueues the unmapping without waiting for it. The memory stays mapped when that fails.
    cl_int Unmap()
    {
        const cl_int status = m_Address ? m_Queue.enqueueUnmapMemObject(m_Memory, m_Address) : CL_SUCCESS;
        if (status == CL_SUCCESS)
            m_Address = nullptr;
        return status;
    }

private:
    void Swap(HostMapping& other) noexcept
    {
        std::swap(m_Queue(), other.m_Queue());
        std::swap(m_Memory(), other.m_Memory());
        std::swap(m_Address, other.m_Address);
    }

    cl::CommandQueue m_Queue;
    cl::Memory m_Memory;
    void* m_Address = nullptr;
};

} // namespace DnnRuntime
